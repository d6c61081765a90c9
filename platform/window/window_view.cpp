// SPDX-License-Identifier: MIT
#include "platform/window/window_view.h"

#include "machine/machine.h"
#include "platform/render/icon.h"
#include "platform/render/image_files.h"
#include "platform/window/window_placement.h"

#include <algorithm>
#include <cstring>

namespace qx {

// Finds which parts of the picture changed and puts just those on the display, through the
// window's surface or SDL's renderer. visiblePhase() reports a blink that cannot be seen as
// constant, so it causes no redraw. View::draw() compares the new screen with its kept copy
// through changedSpans(), renders into image_ and passes the spans to presentSurface() or
// presentRenderer(), where changedRects() joins them into rectangles. full_ asks for everything
// again after opening, a fullscreen switch or a mode change. View::open() must succeed before
// anything is drawn.
BlinkPhase visiblePhase(const VideoState& v, BlinkPhase p) {
    if (v.mode == modeVga) return BlinkPhase{};
    BlinkPhase out;
    // A cursor with its first line below its last, or on a row off the screen, is not seen and
    // counts as steadily on.
    out.cursor = v.cursorFirst <= v.cursorLast && v.cursorRow < textRows ? p.cursor : true;
    bool anyBlink = false;
    // Attributes are the odd bytes, and their top bit means blinking: 0x87 blinks, 0x07 does not.
    // One such cell is enough.
    for (int i = 1; i < textScreenBytes && !anyBlink; i += 2) anyBlink = (v.text[i] & 0x80) != 0;
    out.characters = anyBlink ? p.characters : true;
    return out;
}

// Gives the show time of the next visible blink change, or INT64_MAX when nothing blinks.
int64_t nextBlinkChange(int64_t now, const VideoState& v) {
    if (v.mode == modeVga) return INT64_MAX;
    const int64_t frame = vgaFrameAt(now);
    int64_t next = INT64_MAX;
    // With both phases off, a phase that matters shows as off.
    const BlinkPhase shown = visiblePhase(v, BlinkPhase{false, false});
    // The cursor changes every 8 frames and characters every 16, always strictly after the present
    // frame: from frame 21 the cursor changes at 24 and the characters at 32, and from 24 the
    // cursor at 32.
    if (!shown.cursor) next = std::min(next, vgaFrameNs((frame / 8 + 1) * 8));
    if (!shown.characters) next = std::min(next, vgaFrameNs((frame / 16 + 1) * 16));
    return next;
}

// Returns one span per pixel row, from x0 up to but not including x1. A span covers everything
// between the first and last change, so changes at 10 and 300 give 10 to 301.
std::vector<Span> changedSpans(const VideoState& before, BlinkPhase beforePhase,
                               const VideoState& now, BlinkPhase nowPhase, bool full) {
    const bool vga = now.mode == modeVga;
    const int sw = vga ? vgaPixelsWide : textPixelsWide;
    const int sh = vga ? vgaPixelsHigh : textPixelsHigh;
    // Screens of different modes have different sizes and cannot be compared pixel by pixel.
    full = full || before.mode != now.mode;
    std::vector<Span> spans(size_t(sh), full ? Span{0, sw} : Span{});
    if (full) return spans;
    if (vga) {
        // A pixel changes when its index does or when its colour register does (the
        // factory's belts run by cycling a few registers, so only their pixels are redone).
        bool registerChanged[256];
        for (int i = 0; i < 256; ++i)
            registerChanged[i] = std::memcmp(before.dac + 3 * i, now.dac + 3 * i, 3) != 0;
        for (int y = 0; y < sh; ++y) {
            const uint8_t* p = now.vga + y * sw;
            const uint8_t* q = before.vga + y * sw;
            // Starts inside out, so a row without a change fails the x1 > x0 test and keeps its
            // empty span.
            int x0 = sw, x1 = 0;
            for (int x = 0; x < sw; ++x) {
                // Looking up the new index is enough: if the old one differs, the first test has
                // already caught the pixel.
                if (p[x] != q[x] || registerChanged[p[x]]) {
                    x0 = std::min(x0, x);
                    x1 = x + 1;
                }
            }
            if (x1 > x0) spans[size_t(y)] = Span{x0, x1};
        }
        return spans;
    }
    const bool cursorChanged =
        before.cursorRow != now.cursorRow || before.cursorColumn != now.cursorColumn ||
        before.cursorFirst != now.cursorFirst || before.cursorLast != now.cursorLast ||
        nowPhase.cursor != beforePhase.cursor;
    const bool blinkChanged = nowPhase.characters != beforePhase.characters;
    for (int row = 0; row < textRows; ++row) {
        int c0 = textColumns, c1 = 0;
        for (int col = 0; col < textColumns; ++col) {
            const int i = row * textRowBytes + col * 2;
            // A blink change concerns only cells that blink now; one that has just stopped
            // blinking has a changed attribute and is caught by the comparison before it.
            bool changed = before.text[i] != now.text[i] || before.text[i + 1] != now.text[i + 1] ||
                           (blinkChanged && (now.text[i + 1] & 0x80) != 0);
            // Both cells are redone: the old one to wipe the cursor, the new one to draw it.
            if (cursorChanged && ((row == now.cursorRow && col == now.cursorColumn) ||
                                  (row == before.cursorRow && col == before.cursorColumn))) {
                changed = true;
            }
            if (changed) {
                c0 = std::min(c0, col);
                c1 = col + 1;
            }
        }
        if (c1 > c0) {
            // Every pixel row of a text row gets the same span, which lets View::draw() test just
            // the first of them.
            std::fill(spans.begin() + row * cellHeight, spans.begin() + (row + 1) * cellHeight,
                      Span{c0 * cellWidth, c1 * cellWidth});
        }
    }
    return spans;
}

// Joins neighbouring rows that have changes into one rectangle as wide as all of them together.
// Rows 4 and 5 with 10 to 20 and 15 to 40, then an empty row 6, give x 10, y 4, width 30, height
// 2.
std::vector<Rect> changedRects(const std::vector<Span>& spans) {
    std::vector<Rect> rects;
    const int n = int(spans.size());
    for (int y = 0; y < n;) {
        if (spans[size_t(y)].empty()) {
            ++y;
            continue;
        }
        int end = y, x0 = spans[size_t(y)].x0, x1 = spans[size_t(y)].x1;
        // Row y itself is not empty, so end moves at least one row on and the outer loop advances.
        for (; end < n && !spans[size_t(end)].empty(); ++end) {
            x0 = std::min(x0, spans[size_t(end)].x0);
            x1 = std::max(x1, spans[size_t(end)].x1);
        }
        rects.push_back(Rect{x0, y, x1 - x0, end - y});
        y = end;
    }
    return rects;
}

// ---------------------------------------------------------------- the view

bool View::open(bool software, const WindowOptions& options, std::string& error) {
    software_ = software;
    style_ = options.scale == WindowScale::pixel ? ScaleStyle::pixel
             : options.scale == WindowScale::crt ? ScaleStyle::crt
                                                 : ScaleStyle::sharp;
    if (software_) {
        // Hints have to be set before the window and its surface are created to have an effect on
        // them.
        SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
        SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
    }
    const Rect place = initialPlacement(options.geometry);
    Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
    if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    window_ = SDL_CreateWindow("qx-ends", place.x, place.y, place.w, place.h, flags);
    if (window_ == nullptr) {
        error = SDL_GetError();
        return false;
    }
    const RgbaImage icon = drawIcon(64); // the window's icon, as the desktop files draw it
    // The surface borrows the pixels of icon, which must live until it is freed; SDL keeps its own
    // copy for the window. Without a surface the window merely goes without this icon.
    if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(
            const_cast<uint8_t*>(icon.rgba.data()), icon.width, icon.height, 32, icon.width * 4,
            SDL_PIXELFORMAT_RGBA32)) {
        SDL_SetWindowIcon(window_, s);
        SDL_FreeSurface(s);
    }
    SDL_SetWindowMinimumSize(window_, minWindowWidth, minWindowHeight);
    // Gives a window that opens in fullscreen a windowed place to report from the start.
    windowed_ = place;
    if (!software_) {
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
        if (renderer_ == nullptr) software_ = true; // fall back to the surface
    }
    full_ = true;
    return true;
}

bool View::fullscreen() const {
    // The desktop flag includes the plain fullscreen bit, so either kind of fullscreen counts.
    return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
}

// Keeps the last normal place: a closed, fullscreen, minimized or maximized window leaves
// windowed_ as it was, and so does an empty size.
void View::noteWindowedPlacement() {
    if (window_ == nullptr || fullscreen()) return;
    const Uint32 flags = SDL_GetWindowFlags(window_);
    if ((flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)) != 0) return;
    Rect r;
    SDL_GetWindowPosition(window_, &r.x, &r.y);
    SDL_GetWindowSize(window_, &r.w, &r.h);
    if (!r.empty()) windowed_ = r;
}

// Textures go before the renderer that owns them, and the renderer before its window. The pointers
// are cleared, so a second call does nothing.
void View::close() {
    for (auto*& t : textures_) {
        if (t != nullptr) SDL_DestroyTexture(t);
        t = nullptr;
    }
    if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
    prescaled_ = nullptr;
    if (scanLines_ != nullptr) SDL_DestroyTexture(scanLines_);
    scanLines_ = nullptr;
    if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
    renderer_ = nullptr;
    if (window_ != nullptr) SDL_DestroyWindow(window_);
    window_ = nullptr;
}

void View::toggleFullscreen() {
    const bool isFull = fullscreen();
    // Has to come before the switch, as the place is not taken from a fullscreen window.
    if (!isFull) noteWindowedPlacement();
    SDL_SetWindowFullscreen(window_, isFull ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
    full_ = true;
}

void View::draw(const VideoState& v, BlinkPhase phase) {
    const bool vga = v.mode == modeVga;
    const int sw = vga ? vgaPixelsWide : textPixelsWide;
    const int sh = vga ? vgaPixelsHigh : textPixelsHigh;
    if (image_.width != sw || image_.height != sh) {
        image_.width = sw;
        image_.height = sh;
        image_.rgb.assign(size_t(sw) * sh * 3, 0);
        full_ = true;
    }
    if (!last_) last_ = std::make_unique<VideoState>();
    // Without an earlier screen last_ holds nothing to compare with, so everything counts as
    // changed.
    if (!haveLast_ || last_->mode != v.mode) full_ = true;

    const std::vector<Span> changed = changedSpans(*last_, lastPhase_, v, phase, full_);
    if (vga) {
        // A graphics screen is rendered whole on any change; the spans still narrow what is scaled
        // or uploaded.
        if (std::any_of(changed.begin(), changed.end(), [](Span s) { return !s.empty(); }))
            renderVga(v, image_.rgb.data());
    } else {
        // Whole rows are cheap to draw; it is the scaling that is worth narrowing.
        for (int row = 0; row < textRows; ++row) {
            if (!changed[size_t(row * cellHeight)].empty())
                renderTextRows(v, phase, image_.rgb.data(), row, row + 1);
        }
    }
    // Copied only after the comparison, so last_ and lastPhase_ describe what image_ now holds.
    std::memcpy(last_.get(), &v, sizeof v);
    haveLast_ = true;
    lastPhase_ = phase;
    if (software_) {
        presentSurface(changed);
    } else {
        presentRenderer(changed);
    }
    // Cleared last, because presentSurface() still reads it.
    full_ = false;
}

// Finds for each row the stretch from the first to the last pixel that is not black. A black row
// leaves x0 at the width and x1 at 0.
std::vector<Span> View::notBlack() const {
    std::vector<Span> spans(size_t(image_.height));
    for (int y = 0; y < image_.height; ++y) {
        const uint8_t* p = image_.rgb.data() + size_t(y) * size_t(image_.width) * 3;
        int x0 = image_.width, x1 = 0;
        for (int x = 0; x < image_.width; ++x, p += 3) {
            if ((p[0] | p[1] | p[2]) != 0) {
                x0 = std::min(x0, x);
                x1 = x + 1;
            }
        }
        spans[size_t(y)] = Span{x0, x1};
    }
    return spans;
}

void View::presentSurface(const std::vector<Span>& changed) {
    // Fetched for every picture, because SDL replaces the surface when the window changes size.
    SDL_Surface* surface = SDL_GetWindowSurface(window_);
    if (surface == nullptr) return;
    if (surface->format->BytesPerPixel != 4) {
        // An unusual visual: let SDL's renderer deal with the pixel format.
        software_ = false;
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (renderer_ != nullptr)
            presentRenderer(std::vector<Span>(changed.size(), Span{0, image_.width}));
        return;
    }
    const Rect r = pictureRect(style_, image_.width, image_.height, surface->w, surface->h);
    const bool resized = surface->w != surfaceW_ || surface->h != surfaceH_;
    surfaceW_ = surface->w;
    surfaceH_ = surface->h;
    // A surface of a new size holds none of the earlier picture, so it is redone even when the
    // screen is the same.
    const bool all = full_ || resized;
    scaler_.setup(image_.width, image_.height, r.w, r.h, style_);
    if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
    if (all) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
    const SDL_PixelFormat* f = surface->format;
    auto* base = static_cast<uint8_t*>(surface->pixels);
    const int pitch = surface->pitch;
    // The shifts come from the surface's own format, so the colours land correctly in any 32-bit
    // channel order.
    const unsigned rs = f->Rshift, gs = f->Gshift, bs = f->Bshift;
    const uint32_t alpha = f->Amask;
    auto store = [&](int x, int y, uint8_t red, uint8_t green, uint8_t blue) {
        // Rows are found by the pitch in bytes, which may be larger than four times the width.
        auto* row = reinterpret_cast<uint32_t*>(base + size_t(r.y + y) * size_t(pitch));
        row[r.x + x] =
            (uint32_t(red) << rs) | (uint32_t(green) << gs) | (uint32_t(blue) << bs) | alpha;
    };
    std::vector<SDL_Rect> strips;
    // After a clear to black only what is not black needs scaling (a DOS prompt is a
    // few dozen cells), otherwise only what changed.
    for (const Rect& b : changedRects(all ? notBlack() : changed)) {
        int y0 = 0, y1 = 0, x0 = 0, x1 = 0;
        // Turns source rows and columns into the target pixels that depend on them, relative to
        // the picture's corner; r.x and r.y are added when storing.
        scaler_.affectedRows(b.y, b.y + b.h, y0, y1);
        scaler_.affectedColumns(b.x, b.x + b.w, x0, x1);
        scaler_.scaleRect(image_.rgb.data(), x0, x1, y0, y1, store);
        if (y1 > y0 && x1 > x0) strips.push_back(SDL_Rect{r.x + x0, r.y + y0, x1 - x0, y1 - y0});
    }
    if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
    // The clear also touched the borders, so the whole window is updated; otherwise only the
    // scaled strips are.
    if (all) {
        SDL_UpdateWindowSurface(window_);
    } else if (!strips.empty()) {
        SDL_UpdateWindowSurfaceRects(window_, strips.data(), int(strips.size()));
    }
}

void View::presentRenderer(const std::vector<Span>& changed) {
    const bool vga = image_.width == vgaPixelsWide;
    // One texture is kept for each mode. One left over from an earlier mode is stale, but draw()
    // marks everything changed on a mode switch, so it is filled again.
    SDL_Texture*& native = textures_[vga ? 1 : 0];
    if (native == nullptr) {
        native = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24, SDL_TEXTUREACCESS_STREAMING,
                                   image_.width, image_.height);
        if (native == nullptr) return;
        SDL_SetTextureScaleMode(native, SDL_ScaleModeNearest);
    }
    for (const Rect& b : changedRects(changed)) {
        const SDL_Rect rect{b.x, b.y, b.w, b.h};
        // Points at the rectangle's first pixel, three bytes each, while the pitch stays that of a
        // whole image row.
        SDL_UpdateTexture(native, &rect,
                          image_.rgb.data() +
                              (size_t(b.y) * size_t(image_.width) + size_t(b.x)) * 3,
                          image_.width * 3);
    }
    int ow = 0, oh = 0;
    // The size in real pixels, which on a high-density display can be larger than the window's
    // size.
    SDL_GetRendererOutputSize(renderer_, &ow, &oh);
    const Rect r = pictureRect(style_, image_.width, image_.height, ow, oh);
    const SDL_Rect dst{r.x, r.y, r.w, r.h};
    SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
    if (style_ == ScaleStyle::pixel) {
        // Nearest all the way: the native picture straight into its place.
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, native, nullptr, &dst);
        SDL_RenderPresent(renderer_);
        return;
    }
    // The whole factor nearest to the real one, at least 1: 720 pixels shown 1600 wide give 3920 /
    // 1440 = 2, and 1900 wide 4520 / 1440 = 3. The picture is enlarged by it with hard edges, then
    // fitted with linear filtering, which softens only the pixel borders.
    const int kx = std::max(1, (2 * r.w + image_.width) / (2 * image_.width));
    const int ky = std::max(1, (2 * r.h + image_.height) / (2 * image_.height));
    if (prescaled_ == nullptr || prescaledW_ != kx * image_.width ||
        prescaledH_ != ky * image_.height) {
        if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
        prescaledW_ = kx * image_.width;
        prescaledH_ = ky * image_.height;
        prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888, SDL_TEXTUREACCESS_TARGET,
                                       prescaledW_, prescaledH_);
        if (prescaled_ != nullptr) SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
    }
    // When the enlarged texture cannot be had or drawn into, the native picture is stretched
    // directly instead.
    if (prescaled_ != nullptr && SDL_SetRenderTarget(renderer_, prescaled_) == 0) {
        SDL_RenderCopy(renderer_, native, nullptr, nullptr);
        // Back to the window before the clear, which would otherwise wipe the enlarged picture
        // just drawn.
        SDL_SetRenderTarget(renderer_, nullptr);
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, prescaled_, nullptr, &dst);
    } else {
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, native, nullptr, &dst);
    }
    if (style_ == ScaleStyle::crt) drawScanLines(r, image_.height);
    SDL_RenderPresent(renderer_);
}

// The scan-line look over the picture in `dst`: a black texture one pixel wide whose
// alpha is the darkening of each row, stretched across.
void View::drawScanLines(const Rect& dst, int sourceRows) {
    // Rebuilt only when the picture's height or the number of source rows changes; the width does
    // not matter, as the column is stretched.
    if (scanLines_ == nullptr || scanLinesH_ != dst.h || scanLinesRows_ != sourceRows) {
        if (scanLines_ != nullptr) SDL_DestroyTexture(scanLines_);
        scanLines_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                       SDL_TEXTUREACCESS_STATIC, 1, dst.h);
        if (scanLines_ == nullptr) return;
        scanLinesH_ = dst.h;
        scanLinesRows_ = sourceRows;
        const auto shades = scanLineShades(sourceRows, dst.h);
        std::vector<uint32_t> column(shades.size());
        // A shade of 256 gives alpha 0 and leaves the row as it is, 192 gives 64, and 0 would give
        // 256 and is held at 255. The shift puts alpha in the top byte and leaves the colour
        // black.
        for (size_t i = 0; i < shades.size(); ++i)
            column[i] = uint32_t(std::min(255, 256 - int(shades[i]))) << 24;
        SDL_UpdateTexture(scanLines_, nullptr, column.data(), 4);
        SDL_SetTextureBlendMode(scanLines_, SDL_BLENDMODE_BLEND);
    }
    const SDL_Rect to{dst.x, dst.y, dst.w, dst.h};
    SDL_RenderCopy(renderer_, scanLines_, nullptr, &to);
}

Rect View::initialPlacement(const std::optional<Rect>& want) {
    std::vector<Rect> usable;
    for (int d = 0; d < SDL_GetNumVideoDisplays(); ++d) {
        SDL_Rect b{};
        // Displays that cannot be queried or have no usable area are left out, so the list may be
        // empty.
        if (SDL_GetDisplayUsableBounds(d, &b) == 0 && b.w > 0 && b.h > 0)
            usable.push_back(Rect{b.x, b.y, b.w, b.h});
    }
    // Starts as zeros, so a failed query hands placeWindow() an empty rectangle rather than stray
    // values.
    SDL_Rect first{0, 0, 0, 0};
    SDL_GetDisplayBounds(0, &first);
    return placeWindow(want, usable, Rect{first.x, first.y, first.w, first.h});
}

} // namespace qx

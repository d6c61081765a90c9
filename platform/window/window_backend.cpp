// SPDX-License-Identifier: MIT
// The window: the main thread owns SDL (events and drawing), the show runs on its own
// thread against the real-time platform, the audio thread is the timer interrupt.
//
// Drawing costs only what changes: a snapshot or a blink phase that changed is converted
// row by row (only the rows that differ), scaled only where those rows land, and presented
// at most 70 times a second.  Where there is no GPU the picture is scaled by our own code
// straight into the window's shared-memory surface and only the changed strips are sent to
// the display; with a GPU, SDL's accelerated renderer does the scaling.
#include "platform/window/window_backend.h"

#include "machine/machine.h"
#include "platform/realtime/realtime_platform.h"
#include "platform/render/icon.h"
#include "platform/render/image_files.h"
#include "platform/render/renderer.h"
#include "platform/render/sharp_scale.h"
#include "platform/window/window_keys.h"
#include "platform/window/window_placement.h"
#include "platform/window/window_recording.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cinttypes>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <time.h>
#include <unistd.h>
#include <vector>

namespace qx {

namespace {

std::atomic<int> haltSignals{0};
extern "C" void onSignal(int) { haltSignals.fetch_add(1); }

constexpr int64_t framePeriodNs = 1'000'000'000 / 70;
// A show that has not halted this long after a close or a signal is left behind.
constexpr int64_t haltGraceNs = 3'000'000'000;
// How long the release work may take before the program ends regardless.
constexpr int releaseLimitMs = 1000;
constexpr Uint32 pointerIdleMs = 2000; // the pointer hides after this long without moving
constexpr int volumeStep = 10;         // percent per key press

// Whether this machine has a GPU that SDL's accelerated renderer would use.  Without one
// the OpenGL renderer runs on a software rasteriser, which costs far more than SDL's own
// software path on the window surface.
bool haveGpu() {
    if (const char* forced = std::getenv("SDL_RENDER_DRIVER"))
        return std::strcmp(forced, "software") != 0;
#if defined(__linux__)
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
        if (entry.path().filename().string().rfind("renderD", 0) == 0) return true;
    }
    return false;
#else
    return true;
#endif
}

// ---------------------------------------------------------------- the view

class View {
public:
    ~View() { close(); }

    bool open(bool software, const WindowOptions& options, std::string& error) {
        software_ = software;
        style_ = options.scale == WindowScale::pixel ? ScaleStyle::pixel
                 : options.scale == WindowScale::crt ? ScaleStyle::crt
                                                     : ScaleStyle::sharp;
        if (software_) {
            SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        }
        const SDL_Rect place = initialPlacement(options.geometry);
        Uint32 flags = SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI;
        if (options.fullscreen) flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
        window_ = SDL_CreateWindow("qx-ends", place.x, place.y, place.w, place.h, flags);
        if (window_ == nullptr) {
            error = SDL_GetError();
            return false;
        }
        const RgbaImage icon = drawIcon(64); // the window's icon, as the desktop files draw it
        if (SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(
                const_cast<uint8_t*>(icon.rgba.data()), icon.width, icon.height, 32, icon.width * 4,
                SDL_PIXELFORMAT_RGBA32)) {
            SDL_SetWindowIcon(window_, s);
            SDL_FreeSurface(s);
        }
        SDL_SetWindowMinimumSize(window_, minWindowWidth, minWindowHeight);
        windowed_ = WindowGeometry{place.x, place.y, place.w, place.h};
        if (!software_) {
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
            if (renderer_ == nullptr) software_ = true; // fall back to the surface
        }
        full_ = true;
        return true;
    }

    bool fullscreen() const {
        return (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
    }

    // The window's place and size when not fullscreen (kept up to date from its events).
    void noteWindowedPlacement() {
        if (window_ == nullptr || fullscreen()) return;
        const Uint32 flags = SDL_GetWindowFlags(window_);
        if ((flags & (SDL_WINDOW_MINIMIZED | SDL_WINDOW_MAXIMIZED)) != 0) return;
        WindowGeometry g;
        SDL_GetWindowPosition(window_, &g.x, &g.y);
        SDL_GetWindowSize(window_, &g.width, &g.height);
        if (g.width > 0 && g.height > 0) windowed_ = g;
    }
    const WindowGeometry& windowedPlacement() const { return windowed_; }

    void close() {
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

    SDL_Window* window() const { return window_; }
    void invalidate() { full_ = true; }

    void toggleFullscreen() {
        const bool isFull = fullscreen();
        if (!isFull) noteWindowedPlacement();
        SDL_SetWindowFullscreen(window_, isFull ? 0 : SDL_WINDOW_FULLSCREEN_DESKTOP);
        full_ = true;
    }

    // The blink phases that matter for this screen (a phase nobody can see changes nothing).
    static BlinkPhase visiblePhase(const VideoState& v, BlinkPhase p) {
        if (v.mode == modeVga) return BlinkPhase{};
        BlinkPhase out;
        out.cursor = v.cursorFirst <= v.cursorLast && v.cursorRow < textRows ? p.cursor : true;
        bool anyBlink = false;
        for (int i = 1; i < textScreenBytes && !anyBlink; i += 2)
            anyBlink = (v.text[i] & 0x80) != 0;
        out.characters = anyBlink ? p.characters : true;
        return out;
    }

    // Draws `v` with blink phase `phase` (both as visible) and presents what changed.
    void draw(const VideoState& v, BlinkPhase phase) {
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
        if (!haveLast_ || last_->mode != v.mode) full_ = true;

        // Which part of each source pixel row changed: [x0, x1), empty when x0 >= x1.
        std::vector<Span> dirty(size_t(sh), full_ ? Span{0, sw} : Span{});
        if (vga) {
            // A pixel changes when its index does or when its colour register does (the
            // factory's belts run by cycling a few registers, so only their pixels are redone).
            bool registerChanged[256];
            for (int i = 0; i < 256; ++i) {
                registerChanged[i] =
                    full_ || std::memcmp(last_->dac + 3 * i, v.dac + 3 * i, 3) != 0;
            }
            bool any = false;
            for (int y = 0; y < sh; ++y) {
                const uint8_t* now = v.vga + y * sw;
                const uint8_t* before = last_->vga + y * sw;
                int x0 = sw, x1 = 0;
                for (int x = 0; x < sw; ++x) {
                    if (now[x] != before[x] || registerChanged[now[x]]) {
                        x0 = std::min(x0, x);
                        x1 = x + 1;
                    }
                }
                if (x1 > x0) {
                    dirty[size_t(y)] = Span{x0, x1};
                    any = true;
                }
            }
            if (any) renderVga(v, image_.rgb.data());
        } else {
            const bool cursorChanged =
                last_->cursorRow != v.cursorRow || last_->cursorColumn != v.cursorColumn ||
                last_->cursorFirst != v.cursorFirst || last_->cursorLast != v.cursorLast ||
                phase.cursor != lastPhase_.cursor;
            const bool blinkChanged = phase.characters != lastPhase_.characters;
            for (int row = 0; row < textRows; ++row) {
                int c0 = textColumns, c1 = 0;
                for (int col = 0; col < textColumns; ++col) {
                    const int i = row * textRowBytes + col * 2;
                    bool changed = full_ || last_->text[i] != v.text[i] ||
                                   last_->text[i + 1] != v.text[i + 1] ||
                                   (blinkChanged && (v.text[i + 1] & 0x80) != 0);
                    if (cursorChanged &&
                        ((row == v.cursorRow && col == v.cursorColumn) ||
                         (row == last_->cursorRow && col == last_->cursorColumn))) {
                        changed = true;
                    }
                    if (changed) {
                        c0 = std::min(c0, col);
                        c1 = col + 1;
                    }
                }
                if (c1 > c0) {
                    // Whole rows are cheap to draw; it is the scaling that is worth narrowing.
                    renderTextRows(v, phase, image_.rgb.data(), row, row + 1);
                    std::fill(dirty.begin() + row * cellHeight,
                              dirty.begin() + (row + 1) * cellHeight,
                              Span{c0 * cellWidth, c1 * cellWidth});
                }
            }
        }
        std::memcpy(last_.get(), &v, sizeof v);
        haveLast_ = true;
        lastPhase_ = phase;
        if (software_) {
            presentSurface(dirty);
        } else {
            presentRenderer(dirty);
        }
        full_ = false;
    }

private:
    struct Span {
        int x0 = 0, x1 = 0;
        bool empty() const { return x1 <= x0; }
    };

    // Runs of consecutive changed source rows, each with the union of their changed
    // columns: the rectangles to redo.
    static std::vector<std::array<int, 4>> dirtyBlocks(const std::vector<Span>& dirty) {
        std::vector<std::array<int, 4>> blocks; // x0, x1, y0, y1 in source pixels
        const int n = int(dirty.size());
        for (int y = 0; y < n;) {
            if (dirty[size_t(y)].empty()) {
                ++y;
                continue;
            }
            int end = y, x0 = dirty[size_t(y)].x0, x1 = dirty[size_t(y)].x1;
            for (; end < n && !dirty[size_t(end)].empty(); ++end) {
                x0 = std::min(x0, dirty[size_t(end)].x0);
                x1 = std::max(x1, dirty[size_t(end)].x1);
            }
            blocks.push_back({x0, x1, y, end});
            y = end;
        }
        return blocks;
    }

    std::vector<Span> notBlack() const {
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

    void presentSurface(const std::vector<Span>& dirty) {
        SDL_Surface* surface = SDL_GetWindowSurface(window_);
        if (surface == nullptr) return;
        if (surface->format->BytesPerPixel != 4) {
            // An unusual visual: let SDL's renderer deal with the pixel format.
            software_ = false;
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
            if (renderer_ != nullptr)
                presentRenderer(std::vector<Span>(dirty.size(), Span{0, image_.width}));
            return;
        }
        const Rect r = pictureRect(style_, image_.width, image_.height, surface->w, surface->h);
        const bool resized = surface->w != surfaceW_ || surface->h != surfaceH_;
        surfaceW_ = surface->w;
        surfaceH_ = surface->h;
        const bool all = full_ || resized;
        scaler_.setup(image_.width, image_.height, r.w, r.h, style_);
        if (SDL_MUSTLOCK(surface)) SDL_LockSurface(surface);
        if (all) SDL_FillRect(surface, nullptr, SDL_MapRGB(surface->format, 0, 0, 0));
        const SDL_PixelFormat* f = surface->format;
        auto* base = static_cast<uint8_t*>(surface->pixels);
        const int pitch = surface->pitch;
        const unsigned rs = f->Rshift, gs = f->Gshift, bs = f->Bshift;
        const uint32_t alpha = f->Amask;
        auto store = [&](int x, int y, uint8_t red, uint8_t green, uint8_t blue) {
            auto* row = reinterpret_cast<uint32_t*>(base + size_t(r.y + y) * size_t(pitch));
            row[r.x + x] =
                (uint32_t(red) << rs) | (uint32_t(green) << gs) | (uint32_t(blue) << bs) | alpha;
        };
        std::vector<SDL_Rect> strips;
        // After a clear to black only what is not black needs scaling (a DOS prompt is a
        // few dozen cells), otherwise only what changed.
        const auto blocks = dirtyBlocks(all ? notBlack() : dirty);
        for (const auto& b : blocks) {
            int y0 = 0, y1 = 0, x0 = 0, x1 = 0;
            scaler_.affectedRows(b[2], b[3], y0, y1);
            scaler_.affectedColumns(b[0], b[1], x0, x1);
            scaler_.scaleRect(image_.rgb.data(), x0, x1, y0, y1, store);
            if (y1 > y0 && x1 > x0)
                strips.push_back(SDL_Rect{r.x + x0, r.y + y0, x1 - x0, y1 - y0});
        }
        if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
        if (all) {
            SDL_UpdateWindowSurface(window_);
        } else if (!strips.empty()) {
            SDL_UpdateWindowSurfaceRects(window_, strips.data(), int(strips.size()));
        }
    }

    void presentRenderer(const std::vector<Span>& dirty) {
        const bool vga = image_.width == vgaPixelsWide;
        SDL_Texture*& native = textures_[vga ? 1 : 0];
        if (native == nullptr) {
            native = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB24,
                                       SDL_TEXTUREACCESS_STREAMING, image_.width, image_.height);
            if (native == nullptr) return;
            SDL_SetTextureScaleMode(native, SDL_ScaleModeNearest);
        }
        for (const auto& b : dirtyBlocks(dirty)) {
            const SDL_Rect rect{b[0], b[2], b[1] - b[0], b[3] - b[2]};
            SDL_UpdateTexture(native, &rect,
                              image_.rgb.data() +
                                  (size_t(b[2]) * size_t(image_.width) + size_t(b[0])) * 3,
                              image_.width * 3);
        }
        int ow = 0, oh = 0;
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
        const int kx = std::max(1, (2 * r.w + image_.width) / (2 * image_.width));
        const int ky = std::max(1, (2 * r.h + image_.height) / (2 * image_.height));
        if (prescaled_ == nullptr || prescaledW_ != kx * image_.width ||
            prescaledH_ != ky * image_.height) {
            if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
            prescaledW_ = kx * image_.width;
            prescaledH_ = ky * image_.height;
            prescaled_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGB888,
                                           SDL_TEXTUREACCESS_TARGET, prescaledW_, prescaledH_);
            if (prescaled_ != nullptr) SDL_SetTextureScaleMode(prescaled_, SDL_ScaleModeLinear);
        }
        if (prescaled_ != nullptr && SDL_SetRenderTarget(renderer_, prescaled_) == 0) {
            SDL_RenderCopy(renderer_, native, nullptr, nullptr);
            SDL_SetRenderTarget(renderer_, nullptr);
            SDL_RenderClear(renderer_);
            SDL_RenderCopy(renderer_, prescaled_, nullptr, &dst);
        } else {
            SDL_RenderClear(renderer_);
            SDL_RenderCopy(renderer_, native, nullptr, &dst);
        }
        if (style_ == ScaleStyle::crt) drawScanLines(dst, image_.height);
        SDL_RenderPresent(renderer_);
    }

    // The scan-line look over the picture in `dst`: a black texture one pixel wide whose
    // alpha is the darkening of each row, stretched across.
    void drawScanLines(const SDL_Rect& dst, int sourceRows) {
        if (scanLines_ == nullptr || scanLinesH_ != dst.h || scanLinesRows_ != sourceRows) {
            if (scanLines_ != nullptr) SDL_DestroyTexture(scanLines_);
            scanLines_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888,
                                           SDL_TEXTUREACCESS_STATIC, 1, dst.h);
            if (scanLines_ == nullptr) return;
            scanLinesH_ = dst.h;
            scanLinesRows_ = sourceRows;
            const auto shades = scanLineShades(sourceRows, dst.h);
            std::vector<uint32_t> column(shades.size());
            for (size_t i = 0; i < shades.size(); ++i)
                column[i] = uint32_t(std::min(255, 256 - int(shades[i]))) << 24;
            SDL_UpdateTexture(scanLines_, nullptr, column.data(), 4);
            SDL_SetTextureBlendMode(scanLines_, SDL_BLENDMODE_BLEND);
        }
        SDL_RenderCopy(renderer_, scanLines_, nullptr, &dst);
    }

    // Where the window opens, from the displays SDL sees.
    static SDL_Rect initialPlacement(const std::optional<WindowGeometry>& want) {
        std::vector<ScreenRect> usable;
        for (int d = 0; d < SDL_GetNumVideoDisplays(); ++d) {
            SDL_Rect b{};
            if (SDL_GetDisplayUsableBounds(d, &b) == 0 && b.w > 0 && b.h > 0)
                usable.push_back(ScreenRect{b.x, b.y, b.w, b.h});
        }
        SDL_Rect first{0, 0, 0, 0};
        SDL_GetDisplayBounds(0, &first);
        const ScreenRect r =
            placeWindow(want, usable, ScreenRect{first.x, first.y, first.w, first.h});
        return SDL_Rect{r.x, r.y, r.w, r.h};
    }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* scanLines_ = nullptr;
    int scanLinesH_ = 0, scanLinesRows_ = 0;
    ScaleStyle style_ = ScaleStyle::sharp;
    WindowGeometry windowed_;
    SDL_Texture* textures_[2] = {nullptr, nullptr}; // text, mode 13h
    SDL_Texture* prescaled_ = nullptr;
    int prescaledW_ = 0, prescaledH_ = 0;
    bool software_ = true;
    bool full_ = true;
    bool haveLast_ = false;
    std::unique_ptr<VideoState> last_;
    BlinkPhase lastPhase_;
    RgbImage image_;
    SharpScaler scaler_;
    int surfaceW_ = 0, surfaceH_ = 0;
};

// The next show time at which a visible blink phase changes.
int64_t nextBlinkChange(int64_t now, const VideoState& v) {
    if (v.mode == modeVga) return INT64_MAX;
    const int64_t frame = vgaFrameAt(now);
    int64_t next = INT64_MAX;
    // With both phases off, a phase that matters shows as off.
    const BlinkPhase shown = View::visiblePhase(v, BlinkPhase{false, false});
    if (!shown.cursor) next = std::min(next, vgaFrameNs((frame / 8 + 1) * 8));
    if (!shown.characters) next = std::min(next, vgaFrameNs((frame / 16 + 1) * 16));
    return next;
}

Uint32 wakeEventType = 0;

} // namespace


// ---------------------------------------------------------------- leaving

namespace {

// What the X connection's handler needs to release: set while the show runs.
RealtimePlatform* liveMachine = nullptr;
std::string displayName;

// Ends the program with 255 once `releaseLimitMs` have passed, whatever the release work
// it was started beside is doing (a sound server that does not answer, a lock the stuck
// show thread holds).
void armReleaseLimit() {
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(releaseLimitMs));
        std::_Exit(255);
    }).detach();
}

// Xlib calls this when the connection to the display is lost (the server went away, or
// our client was killed from outside); it must not return, as Xlib would exit(1) after it,
// and jumping out of Xlib and SDL is not safe.  So: one line, the sound device released,
// and the end, as for a closed window.
extern "C" int onXConnectionLost(void*) {
    std::fprintf(stderr, "qx-ends: lost the connection to the X display %s; the show ends\n",
                 displayName.c_str());
    std::fflush(stderr);
    armReleaseLimit();
    if (liveMachine != nullptr) liveMachine->stopAudio();
    std::_Exit(255);
}

// An X protocol error that reaches the default handler (our window destroyed by another
// client, say) would end the program with Xlib's dump and exit 1; it ends as a lost
// connection does.  SDL installs its own handlers around the requests it expects to fail.
extern "C" int onXError(void*, void*) { return onXConnectionLost(nullptr); }

void installXHandlers() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
    // SDL loads Xlib itself; ask the loaded copy for its handler setters.
    void* xlib = dlopen("libX11.so.6", RTLD_LAZY | RTLD_NOLOAD);
    if (xlib == nullptr) return;
    using IoHandler = int (*)(void*);
    using ErrorHandler = int (*)(void*, void*);
    using SetIoHandler = IoHandler (*)(IoHandler);
    using SetErrorHandler = ErrorHandler (*)(ErrorHandler);
    if (auto* setIo = reinterpret_cast<SetIoHandler>(dlsym(xlib, "XSetIOErrorHandler")))
        setIo(onXConnectionLost);
    if (auto* setError = reinterpret_cast<SetErrorHandler>(dlsym(xlib, "XSetErrorHandler")))
        setError(onXError);
    dlclose(xlib); // SDL keeps it loaded
    const char* name = std::getenv("DISPLAY");
    displayName = name != nullptr ? name : "(default)";
}

// Picks the video driver before SDL probes any: on an X display the X11 driver (so that
// the Wayland client library is never asked, and never prints its complaint about a
// missing XDG_RUNTIME_DIR); Wayland only where a Wayland socket can be found.  Returns the
// display chosen, in words for a message ("the X display :0"), or "" when the environment
// names no display that could be opened.  A driver the user chose with SDL_VIDEODRIVER is
// left alone.
std::string chooseVideoDriver() {
    if (const char* driver = std::getenv("SDL_VIDEODRIVER")) {
        return std::string("the video driver ") + driver;
    }
#if defined(__unix__) && !defined(__APPLE__)
    const char* x = std::getenv("DISPLAY");
    if (x != nullptr && *x != 0) {
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "x11");
        return std::string("the X display ") + x;
    }
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    if (wayland == nullptr || *wayland == 0) return "";
    // The socket is WAYLAND_DISPLAY itself when it is a path, else in XDG_RUNTIME_DIR.
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    std::error_code ec;
    const std::filesystem::path socket = wayland[0] == '/' ? std::filesystem::path(wayland)
                                         : runtime != nullptr && runtime[0] == '/'
                                             ? std::filesystem::path(runtime) / wayland
                                             : std::filesystem::path();
    if (socket.empty() || !std::filesystem::exists(socket, ec)) return "";
    SDL_SetHint(SDL_HINT_VIDEODRIVER, "wayland");
    return std::string("the Wayland display ") + wayland;
#else
    return "the display";
#endif
}

// The next free qx-ends-NNN.png in `directory`.
std::filesystem::path nextScreenshotPath(const std::string& directory) {
    const std::filesystem::path dir = directory.empty() ? "." : directory;
    std::error_code ec;
    for (int n = 0; n < 100000; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "qx-ends-%03d.png", n);
        auto path = dir / name;
        if (!std::filesystem::exists(path, ec) && !ec) return path;
    }
    return {};
}

// The window's title: the name, what the live keys do, and their state when not the usual.
std::string windowTitle(bool paused, int volume, bool mute, const std::string& recording) {
    std::string title = "qx-ends";
    if (!recording.empty()) title += " (" + recording + ")";
    if (paused) title += " (paused)";
    if (mute) {
        title += " (muted)";
    } else if (volume != 100) {
        title += " (volume " + std::to_string(volume) + "%)";
    }
    title += "    Pause: pause   Ctrl+F11/F12: volume   Ctrl+Alt+M: mute   "
             "Ctrl+F5: screenshot   Ctrl+Shift+F5: record video   Ctrl+F6: record sound   "
             "Alt+Enter: full screen";
    return title;
}

} // namespace

// ---------------------------------------------------------------- entry points

bool windowDisplayAvailable(std::string* why) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
    // Without a display named in the environment there is nothing to probe (and the probe
    // would only print the display libraries' complaints over the terminal that the show
    // is about to use).
    const std::string display = chooseVideoDriver();
    if (display.empty()) return false;
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
        if (why != nullptr) *why = display + ": " + SDL_GetError();
        return false;
    }
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool real = driver != nullptr && std::strcmp(driver, "dummy") != 0 &&
                      std::strcmp(driver, "offscreen") != 0 && SDL_GetNumVideoDisplays() > 0;
    if (!real) {
        if (why != nullptr) *why = display + ": it has no screen";
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    return real;
}

int runWindowShow(ShowBody showBody, const WindowOptions& options) {
    if (!windowDisplayAvailable()) {
        std::fprintf(stderr, "qx-ends: no display can be opened: %s\n", SDL_GetError());
        return 1;
    }
    struct sigaction sa {};
    sa.sa_handler = onSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGTERM, &sa, nullptr);
    sigaction(SIGHUP, &sa, nullptr);
    sigaction(SIGINT, &sa, nullptr);

    View view;
    std::string error;
    if (!view.open(!haveGpu(), options, error)) {
        std::fprintf(stderr, "qx-ends: cannot open a window: %s\n", error.c_str());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return 1;
    }
    installXHandlers();
    wakeEventType = SDL_RegisterEvents(1);

    // Live recording (Ctrl+Alt+F5 or Ctrl+Shift+F5 video, Ctrl+F6 sound): what the window
    // shows and the sound as it is played.
    WindowRecording recording(options.recordDirectory);

    // The live controls' state.
    bool paused = false;
    int volume = std::clamp(options.volume, 0, 100);
    bool mute = options.mute;
    SDL_SetWindowTitle(view.window(), windowTitle(paused, volume, mute, recording.state()).c_str());

    // The screen the user had on typing the command, shown at once.
    auto screen = std::make_unique<VideoState>(dosPromptScreen());
    RealtimePlatform machine;
    machine.setVolume(volume, mute);
    uint64_t generation = 0;
    machine.latestSnapshot(*screen, generation);
    view.draw(*screen, View::visiblePhase(*screen, blinkPhaseAt(0)));
    if (std::getenv("QX_WINDOW_TIMING") != nullptr) {
        // For the cost benchmark: when the first picture went to the display (wall clock).
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::fprintf(stderr, "qx-ends: first frame presented at %lld.%09ld\n",
                     static_cast<long long>(now.tv_sec), now.tv_nsec);
    }
    if (std::getenv("QX_WINDOW_DEBUG") != nullptr) {
        // For the tests: the window's state as it opened, read back from SDL.
        int w = 0, h = 0;
        SDL_GetWindowSize(view.window(), &w, &h);
        std::fprintf(stderr, "qx-ends: window %dx%d%s, video driver %s\n", w, h,
                     view.fullscreen() ? " fullscreen" : "", SDL_GetCurrentVideoDriver());
    }

    std::atomic<bool> wakePending{false};
    auto wake = [&wakePending] {
        if (wakePending.exchange(true)) return;
        SDL_Event e{};
        e.type = wakeEventType;
        SDL_PushEvent(&e);
    };
    machine.onNewSnapshot = wake;
    machine.onAudioRendered = [&recording](const int16_t* s, size_t n) { recording.audio(s, n); };
    machine.startAudio();
    liveMachine = &machine;

    std::atomic<bool> showOver{false};
    int exitCode = 0;
    machine.restartClock();
    std::thread show([&] {
        exitCode = showBody(machine, dosPromptScreen());
        showOver.store(true);
        wake();
    });

    // The pointer: hidden over the picture once it rests, and always in fullscreen.
    Uint32 pointerMovedAt = SDL_GetTicks();
    bool pointerShown = true;
    auto updatePointer = [&] {
        const bool visible = !view.fullscreen() &&
                             SDL_TICKS_PASSED(SDL_GetTicks(), pointerMovedAt + pointerIdleMs) == 0;
        if (visible != pointerShown) {
            SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
            pointerShown = visible;
        }
    };
    updatePointer();

    auto setTitle = [&] {
        SDL_SetWindowTitle(view.window(),
                           windowTitle(paused, volume, mute, recording.state()).c_str());
    };
    auto setPause = [&](bool on) {
        if (on == paused) return;
        paused = on;
        machine.setPaused(on);
        setTitle();
    };

    // Halting: after a close or a signal the show stops at its next wait; one that does not
    // within the grace (it waits on a file that never answers) is left, as is one closed
    // twice.
    int64_t haltAtNs = -1;
    int halts = 0;
    int signalsSeen = 0;
    bool keepingScreen = false; // after a run-time error: the last screen until a key
    bool running = true;
    auto halt = [&] {
        ++halts;
        if (keepingScreen) running = false;
        if (haltAtNs < 0) haltAtNs = RealtimePlatform::steadyClockNs();
        setPause(false);
        machine.requestHalt();
    };
    auto leaveNow = [&] {
        view.noteWindowedPlacement();
        if (options.geometryChanged) options.geometryChanged(view.windowedPlacement());
        armReleaseLimit();
        liveMachine = nullptr;
        machine.stopAudio();
        view.close();
        SDL_Quit();
        std::_Exit(255);
    };

    auto screenshot = [&] {
        const auto path = nextScreenshotPath(options.recordDirectory);
        const RgbImage frame =
            renderVideoFrame(*screen, View::visiblePhase(*screen, blinkPhaseAt(machine.clockNs())));
        if (!path.empty() && writePng(path.string(), frame)) {
            std::fprintf(stderr, "qx-ends: screenshot saved as %s\n", path.string().c_str());
        } else {
            std::fprintf(stderr, "qx-ends: cannot write a screenshot into %s\n",
                         options.recordDirectory.empty() ? "the current folder"
                                                         : options.recordDirectory.c_str());
        }
    };

    SDL_StartTextInput();
    KeyboardReader keyboard;
    int64_t lastDraw = RealtimePlatform::steadyClockNs(); // frames are paced in host time
    BlinkPhase drawnPhase = View::visiblePhase(*screen, blinkPhaseAt(0));
    bool needDraw = false;
    bool quitFollowsClose = false;
    while (running) {
        // Sleep until an event, the next blink change, the next frame slot, the pointer's
        // hiding or the end of the grace.
        const int64_t now = machine.clockNs();
        const int64_t hostNow = RealtimePlatform::steadyClockNs();
        int64_t wait = INT64_MAX; // ns
        if (!paused) {
            const int64_t blink = nextBlinkChange(now, *screen);
            if (blink != INT64_MAX) wait = blink - now;
        }
        if (needDraw) wait = std::min(wait, lastDraw + framePeriodNs - hostNow);
        int timeoutMs = wait == INT64_MAX
                            ? 250
                            : int(std::clamp<int64_t>((wait + 999'999) / 1'000'000, 0, 250));
        if (pointerShown) {
            const Uint32 hideIn = pointerMovedAt + pointerIdleMs - SDL_GetTicks();
            if (hideIn < pointerIdleMs + 1) timeoutMs = std::min(timeoutMs, int(hideIn) + 1);
        }
        SDL_Event e;
        bool got = SDL_WaitEventTimeout(&e, timeoutMs) != 0;
        while (got) {
            if (e.type == wakeEventType) {
                wakePending.store(false);
            } else if (e.type == SDL_QUIT) {
                // SDL follows the close of its last window with a quit: one close, not two.
                if (!quitFollowsClose) halt();
                quitFollowsClose = false;
            } else if (e.type == SDL_WINDOWEVENT) {
                switch (e.window.event) {
                case SDL_WINDOWEVENT_CLOSE:
                    halt();
                    quitFollowsClose = true;
                    break;
                case SDL_WINDOWEVENT_MOVED:
                case SDL_WINDOWEVENT_SIZE_CHANGED:
                case SDL_WINDOWEVENT_RESIZED:
                case SDL_WINDOWEVENT_EXPOSED:
                    view.noteWindowedPlacement();
                    view.invalidate();
                    needDraw = true;
                    break;
                default: break;
                }
            } else if (e.type == SDL_MOUSEMOTION) {
                pointerMovedAt = SDL_GetTicks();
                updatePointer();
            } else if (e.type == SDL_KEYDOWN &&
                       WindowRecording::keyFor(e.key.keysym.scancode, e.key.keysym.mod) !=
                           WindowRecording::Key::none) {
                // Live recording: starts or stops; the show never sees these keys.
                const bool video =
                    WindowRecording::keyFor(e.key.keysym.scancode, e.key.keysym.mod) ==
                    WindowRecording::Key::video;
                const std::string note =
                    video ? recording.toggleVideo(machine.clockNs()) : recording.toggleSound();
                std::fprintf(stderr, "qx-ends: %s\n", note.c_str());
                setTitle();
            } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT) {
                for (const KeyAction& a : keyboard.onEvent(e)) {
                    using Kind = KeyAction::Kind;
                    const bool windowKey = a.kind != Kind::key && a.kind != Kind::breakKey;
                    if (keepingScreen && !windowKey) running = false;
                    switch (a.kind) {
                    case Kind::key:
                        if (!paused) machine.pushKey(a.key); // a paused machine reads none
                        break;
                    case Kind::breakKey:
                        setPause(false);
                        machine.pushBreak();
                        break;
                    case Kind::toggleFullscreen:
                        view.toggleFullscreen();
                        updatePointer();
                        needDraw = true;
                        break;
                    case Kind::togglePause:
                        if (!showOver.load()) setPause(!paused);
                        if (paused && std::getenv("QX_WINDOW_DEBUG") != nullptr)
                            std::fprintf(stderr, "qx-ends: paused at show time %" PRId64 " us\n",
                                         machine.clockNs() / 1000);
                        break;
                    case Kind::volumeDown:
                    case Kind::volumeUp:
                        volume = std::clamp(
                            volume + (a.kind == Kind::volumeUp ? volumeStep : -volumeStep), 0, 100);
                        mute = false;
                        machine.setVolume(volume, mute);
                        setTitle();
                        break;
                    case Kind::toggleMute:
                        mute = !mute;
                        machine.setVolume(volume, mute);
                        setTitle();
                        break;
                    case Kind::screenshot: screenshot(); break;
                    case Kind::none: break;
                    }
                }
            }
            got = SDL_PollEvent(&e) != 0;
        }
        if (const std::string failed = recording.takeFailure(); !failed.empty()) {
            // Live recording: it stopped on an error.
            std::fprintf(stderr, "qx-ends: recording failed: %s\n", failed.c_str());
            setTitle();
        }
        for (const int n = haltSignals.load(); signalsSeen < n; ++signalsSeen) halt();
        if (showOver.load() && !keepingScreen) {
            if (!machine.errorReported()) running = false;
            keepingScreen = true;
        }
        if (haltAtNs >= 0 && !showOver.load() &&
            (halts > 1 || RealtimePlatform::steadyClockNs() - haltAtNs > haltGraceNs)) {
            leaveNow();
        }
        if (pointerShown) updatePointer();

        if (machine.latestSnapshot(*screen, generation)) needDraw = true;
        const BlinkPhase phase = View::visiblePhase(*screen, blinkPhaseAt(machine.clockNs()));
        if (!(phase == drawnPhase)) needDraw = true;
        const int64_t host = RealtimePlatform::steadyClockNs();
        if (needDraw && running && host - lastDraw >= framePeriodNs - 1'000'000) {
            view.draw(*screen, phase);
            recording.frame(*screen, phase, machine.clockNs()); // live recording: what is shown
            drawnPhase = phase;
            lastDraw = host;
            needDraw = false;
        }
    }
    SDL_StopTextInput();
    view.noteWindowedPlacement();
    if (options.geometryChanged) options.geometryChanged(view.windowedPlacement());
    machine.requestHalt();
    show.join();
    liveMachine = nullptr;
    machine.stopAudio();
    view.close();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    return exitCode;
}

} // namespace qx

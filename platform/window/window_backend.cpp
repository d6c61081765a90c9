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
#include "platform/render/renderer.h"
#include "platform/render/sharp_scale.h"
#include "platform/window/window_keys.h"
#include "platform/window/window_recording.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <time.h>
#include <vector>

namespace qx {

namespace {

std::atomic<bool> signalled{false};
extern "C" void onSignal(int) { signalled.store(true); }

constexpr int64_t framePeriodNs = 1'000'000'000 / 70;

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

    bool open(bool software, std::string& error) {
        software_ = software;
        if (software_) {
            SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
            SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
        }
        int w = 960, h = 720;
        SDL_Rect usable;
        if (SDL_GetDisplayUsableBounds(0, &usable) == 0 && usable.w > 0 && usable.h > 0) {
            while (w > 640 && (w > usable.w * 9 / 10 || h > usable.h * 9 / 10)) {
                w -= 160;
                h -= 120;
            }
        }
        window_ = SDL_CreateWindow("qx-ends", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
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
        if (!software_) {
            renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
            if (renderer_ == nullptr) software_ = true; // fall back to the surface
        }
        full_ = true;
        return true;
    }

    void close() {
        for (auto*& t : textures_) {
            if (t != nullptr) SDL_DestroyTexture(t);
            t = nullptr;
        }
        if (prescaled_ != nullptr) SDL_DestroyTexture(prescaled_);
        prescaled_ = nullptr;
        if (renderer_ != nullptr) SDL_DestroyRenderer(renderer_);
        renderer_ = nullptr;
        if (window_ != nullptr) SDL_DestroyWindow(window_);
        window_ = nullptr;
    }

    SDL_Window* window() const { return window_; }
    void invalidate() { full_ = true; }

    void toggleFullscreen() {
        const bool isFull = (SDL_GetWindowFlags(window_) & SDL_WINDOW_FULLSCREEN_DESKTOP) != 0;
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
        const Rect r = fitFourByThree(surface->w, surface->h);
        const bool resized = surface->w != surfaceW_ || surface->h != surfaceH_;
        surfaceW_ = surface->w;
        surfaceH_ = surface->h;
        const bool all = full_ || resized;
        scaler_.setup(image_.width, image_.height, r.w, r.h);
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
        const Rect r = fitFourByThree(ow, oh);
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
        const SDL_Rect dst{r.x, r.y, r.w, r.h};
        if (prescaled_ != nullptr && SDL_SetRenderTarget(renderer_, prescaled_) == 0) {
            SDL_RenderCopy(renderer_, native, nullptr, nullptr);
            SDL_SetRenderTarget(renderer_, nullptr);
            SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
            SDL_RenderClear(renderer_);
            SDL_RenderCopy(renderer_, prescaled_, nullptr, &dst);
        } else {
            SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
            SDL_RenderClear(renderer_);
            SDL_RenderCopy(renderer_, native, nullptr, &dst);
        }
        SDL_RenderPresent(renderer_);
    }

    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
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

// ---------------------------------------------------------------- entry points

bool windowDisplayAvailable() {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
#if defined(__unix__) && !defined(__APPLE__)
    // On X11 and Wayland desktops a display is named in the environment; without one there
    // is nothing to probe (and the probe would only print the display libraries' complaints
    // over the terminal that the show is about to use).
    if (std::getenv("DISPLAY") == nullptr && std::getenv("WAYLAND_DISPLAY") == nullptr &&
        std::getenv("SDL_VIDEODRIVER") == nullptr) {
        return false;
    }
#endif
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    const bool real = driver != nullptr && std::strcmp(driver, "dummy") != 0 &&
                      std::strcmp(driver, "offscreen") != 0 && SDL_GetNumVideoDisplays() > 0;
    if (!real) SDL_QuitSubSystem(SDL_INIT_VIDEO);
    return real;
}

int runWindowShow(ShowBody showBody, const WindowOptions& options) {
    (void)options; // the live controls and placement are not wired up yet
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
    if (!view.open(!haveGpu(), error)) {
        std::fprintf(stderr, "qx-ends: cannot open a window: %s\n", error.c_str());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return 1;
    }
    wakeEventType = SDL_RegisterEvents(1);

    // The screen the user had on typing the command, shown at once.
    auto screen = std::make_unique<VideoState>(dosPromptScreen());
    RealtimePlatform machine;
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

    std::atomic<bool> wakePending{false};
    auto wake = [&wakePending] {
        if (wakePending.exchange(true)) return;
        SDL_Event e{};
        e.type = wakeEventType;
        SDL_PushEvent(&e);
    };
    machine.onNewSnapshot = wake;
    // Live recording (Ctrl+Alt+F5 video, Ctrl+F6 sound): the sound as it is played.
    WindowRecording recording(options.recordDirectory);
    uint32_t recordingWindow = 0;
    machine.onAudioRendered = [&recording](const int16_t* s, size_t n) { recording.audio(s, n); };
    machine.startAudio();

    std::atomic<bool> showOver{false};
    int exitCode = 0;
    machine.restartClock();
    std::thread show([&] {
        exitCode = showBody(machine, dosPromptScreen());
        showOver.store(true);
        wake();
    });

    SDL_StartTextInput();
    int64_t lastDraw = machine.clockNs();
    BlinkPhase drawnPhase = View::visiblePhase(*screen, blinkPhaseAt(0));
    bool needDraw = false;
    bool keepingScreen = false; // after a run-time error: the last screen until a key
    bool running = true;
    while (running) {
        // Sleep until an event, the next blink change or the next frame slot.
        const int64_t now = machine.clockNs();
        int64_t until = nextBlinkChange(now, *screen);
        if (needDraw) until = std::min(until, lastDraw + framePeriodNs);
        int timeoutMs = until == INT64_MAX
                            ? 250
                            : int(std::clamp<int64_t>((until - now + 999'999) / 1'000'000, 0, 250));
        SDL_Event e;
        bool got = SDL_WaitEventTimeout(&e, timeoutMs) != 0;
        while (got) {
            if (e.type == wakeEventType) {
                wakePending.store(false);
            } else if (e.type == SDL_QUIT) {
                machine.requestHalt();
                if (keepingScreen) running = false;
            } else if (e.type == SDL_WINDOWEVENT) {
                if (e.window.event == SDL_WINDOWEVENT_CLOSE) {
                    machine.requestHalt();
                    if (keepingScreen) running = false;
                }
                if (e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED ||
                    e.window.event == SDL_WINDOWEVENT_EXPOSED ||
                    e.window.event == SDL_WINDOWEVENT_RESIZED) {
                    view.invalidate();
                    needDraw = true;
                }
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
                recordingWindow = e.key.windowID;
                SDL_SetWindowTitle(SDL_GetWindowFromID(recordingWindow), recording.title().c_str());
            } else if (e.type == SDL_KEYDOWN) {
                const KeyAction a = translateKeyDown(e.key.keysym.sym, e.key.keysym.mod);
                if (keepingScreen && a.kind != KeyAction::Kind::toggleFullscreen) running = false;
                switch (a.kind) {
                case KeyAction::Kind::key: machine.pushKey(a.key); break;
                case KeyAction::Kind::breakKey: machine.pushBreak(); break;
                case KeyAction::Kind::toggleFullscreen:
                    view.toggleFullscreen();
                    needDraw = true;
                    break;
                case KeyAction::Kind::none: break;
                }
            } else if (e.type == SDL_TEXTINPUT) {
                const bool alt = (SDL_GetModState() & KMOD_ALT) != 0;
                if (keepingScreen) running = false;
                if (!alt) {
                    for (uint8_t c : textInputToCp437(e.text.text)) machine.pushKey(KeyEvent{c, 0});
                }
            }
            got = SDL_PollEvent(&e) != 0;
        }
        if (const std::string failed = recording.takeFailure(); !failed.empty()) {
            // Live recording: it stopped on an error.
            std::fprintf(stderr, "qx-ends: recording failed: %s\n", failed.c_str());
            SDL_SetWindowTitle(SDL_GetWindowFromID(recordingWindow), recording.title().c_str());
        }
        if (signalled.load()) {
            machine.requestHalt();
            if (keepingScreen) running = false;
        }
        if (showOver.load() && !keepingScreen) {
            if (!machine.errorReported()) running = false;
            keepingScreen = true;
        }

        if (machine.latestSnapshot(*screen, generation)) needDraw = true;
        const int64_t t = machine.clockNs();
        const BlinkPhase phase = View::visiblePhase(*screen, blinkPhaseAt(t));
        if (!(phase == drawnPhase)) needDraw = true;
        if (needDraw && running && t - lastDraw >= framePeriodNs - 1'000'000) {
            view.draw(*screen, phase);
            recording.frame(*screen, phase, t); // live recording: what the window shows
            drawnPhase = phase;
            lastDraw = t;
            needDraw = false;
        }
    }
    SDL_StopTextInput();
    machine.requestHalt();
    show.join();
    machine.stopAudio();
    view.close();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
    return exitCode;
}

} // namespace qx

// SPDX-License-Identifier: MIT
#include "platform/window/window_display.h"

#include "platform/realtime/realtime_platform.h"
#include "platform/window/window_backend.h"

#include <SDL.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <filesystem>
#include <thread>

namespace qx {

namespace {

// How long the release work may take before the program ends regardless.
constexpr int releaseLimitMs = 1000;

std::string environment(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? value : "";
}

// What the X connection's handler needs to release: set while the show runs.
std::atomic<RealtimePlatform*> liveMachine{nullptr};

// Xlib calls this when the connection to the display is lost (the server went away, or
// our client was killed from outside); it must not return, as Xlib would exit(1) after it,
// and jumping out of Xlib and SDL is not safe.  So: one line, the sound device released,
// and the end, as for a closed window.
extern "C" int onXConnectionLost(void*) {
    std::fprintf(stderr, "qx-ends: lost the connection to the X display %s; the show ends\n",
                 chosenDisplay().xName.c_str());
    std::fflush(stderr);
    armReleaseLimit();
    if (RealtimePlatform* machine = liveMachine.load()) machine->stopAudio();
    std::_Exit(255);
}

// An X protocol error that reaches the default handler (our window destroyed by another
// client, say) would end the program with Xlib's dump and exit 1; it ends as a lost
// connection does.  SDL installs its own handlers around the requests it expects to fail.
extern "C" int onXError(void*, void*) { return onXConnectionLost(nullptr); }

} // namespace

DisplayEnvironment DisplayEnvironment::fromProcess() {
    return DisplayEnvironment{environment("SDL_VIDEODRIVER"), environment("DISPLAY"),
                              environment("WAYLAND_DISPLAY"), environment("XDG_RUNTIME_DIR")};
}

DisplayChoice chooseVideoDriver(const DisplayEnvironment& env) {
    DisplayChoice choice;
    choice.xName = env.x.empty() ? "(default)" : env.x;
    if (!env.videoDriver.empty()) {
        choice.words = "the video driver " + env.videoDriver;
        return choice;
    }
#if defined(__unix__) && !defined(__APPLE__)
    if (!env.x.empty()) {
        choice.driver = "x11";
        choice.words = "the X display " + env.x;
        return choice;
    }
    if (env.wayland.empty()) return choice;
    // The socket is WAYLAND_DISPLAY itself when it is a path, else in XDG_RUNTIME_DIR.
    namespace fs = std::filesystem;
    std::error_code ec;
    const fs::path socket = env.wayland[0] == '/' ? fs::path(env.wayland)
                            : !env.runtimeDir.empty() && env.runtimeDir[0] == '/'
                                ? fs::path(env.runtimeDir) / env.wayland
                                : fs::path();
    if (socket.empty() || !fs::exists(socket, ec)) return choice;
    choice.driver = "wayland";
    choice.words = "the Wayland display " + env.wayland;
#else
    choice.words = "the display";
#endif
    return choice;
}

const DisplayChoice& chosenDisplay() {
    static const DisplayChoice choice = [] {
        DisplayChoice c = chooseVideoDriver(DisplayEnvironment::fromProcess());
        if (!c.driver.empty()) SDL_SetHint(SDL_HINT_VIDEODRIVER, c.driver.c_str());
        return c;
    }();
    return choice;
}

bool windowDisplayAvailable(std::string* why) {
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (SDL_WasInit(SDL_INIT_VIDEO) != 0) return true;
    // Without a display named in the environment there is nothing to probe (and the probe
    // would only print the display libraries' complaints over the terminal that the show
    // is about to use).
    const std::string& display = chosenDisplay().words;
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

void installXHandlers() {
    const char* driver = SDL_GetCurrentVideoDriver();
    if (driver == nullptr || std::strcmp(driver, "x11") != 0) return;
    (void)chosenDisplay(); // made before a handler can need it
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
}

void setLiveMachine(RealtimePlatform* machine) { liveMachine.store(machine); }

void armReleaseLimit() {
    std::thread([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(releaseLimitMs));
        std::_Exit(255);
    }).detach();
}

} // namespace qx

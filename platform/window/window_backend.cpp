// SPDX-License-Identifier: MIT
// The window: the main thread owns SDL (events and drawing), the show runs on its own
// thread against the real-time platform, the audio thread is the timer interrupt.
//
// Drawing costs only what changes (window_view): a snapshot or a blink phase that changed is
// converted row by row (only the rows that differ), scaled only where those rows land, and
// presented at most 70 times a second (window_session).
#include "platform/window/window_backend.h"

#include "platform/halt/halt_policy.h"
#include "platform/window/window_session.h"

#include <SDL.h>

#include <cstdio>

namespace qx {

int runWindowShow(ShowBody showBody, const WindowOptions& options) {
    if (!windowDisplayAvailable()) {
        std::fprintf(stderr, "qx-ends: no display can be opened: %s\n", SDL_GetError());
        return 1;
    }
    countHaltSignals();
    WindowSession session(showBody, options);
    std::string error;
    if (!session.open(error)) {
        std::fprintf(stderr, "qx-ends: cannot open a window: %s\n", error.c_str());
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
        return 1;
    }
    return session.run();
}

} // namespace qx

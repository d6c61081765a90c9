// SPDX-License-Identifier: MIT
// The display the window opens on: the video driver chosen from the environment (read
// once), whether SDL's renderer has a GPU behind it, and the end of the program when the
// connection to the X display is lost.
#pragma once

#include <string>

namespace qx {

class RealtimePlatform;

// What the environment says about displays.
struct DisplayEnvironment {
    std::string videoDriver; // SDL_VIDEODRIVER: the user's own choice
    std::string x;           // DISPLAY
    std::string wayland;     // WAYLAND_DISPLAY
    std::string runtimeDir;  // XDG_RUNTIME_DIR, where a Wayland socket is found by name
    static DisplayEnvironment fromProcess();
};

// The display chosen before SDL probes any.
struct DisplayChoice {
    std::string driver; // the video driver to ask SDL for ("x11", "wayland"); empty: SDL's own
    // The display in words for a message ("the X display :0"); empty when the environment
    // names no display that could be opened.
    std::string words;
    std::string xName; // the X display's name, for the lost connection's line
};

// On an X display the X11 driver (so that the Wayland client library is never asked, and
// never prints its complaint about a missing XDG_RUNTIME_DIR); Wayland only where its socket
// can be found.  A driver the user chose with SDL_VIDEODRIVER is left alone.
DisplayChoice chooseVideoDriver(const DisplayEnvironment& environment);

// The choice made for this program (from the environment, on the first call) with its
// driver asked of SDL.
const DisplayChoice& chosenDisplay();

// Whether this machine has a GPU that SDL's accelerated renderer would use.  Without one the
// OpenGL renderer runs on a software rasteriser, which costs far more than SDL's own software
// path on the window surface.
bool haveGpu();

// On the X11 driver: a lost connection to the display, or an X error that would end the
// program, writes one line naming the display (chosenDisplay().xName), releases the sound
// device of `machine` (when set with setLiveMachine) and ends the program with 255.
void installXHandlers();
void setLiveMachine(RealtimePlatform* machine);

// Ends the program with 255 once a second has passed, whatever the release work it was
// started beside is doing (a sound server that does not answer, a lock the stuck show
// thread holds).
void armReleaseLimit();

} // namespace qx

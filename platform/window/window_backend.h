// The SDL2 window backend: the show in a resizable window, as a VGA PC showed it, with the
// keyboard and the sound device.
#pragma once

#include "machine/platform.h"

namespace qx {

// Whether a display can be opened (the video subsystem starts and has a screen).
bool windowDisplayAvailable();

// Runs `show` in a window and returns its exit code.
int runWindowShow(ShowBody show);

} // namespace qx

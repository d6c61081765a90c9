// The terminal backend: the show on a text terminal when no display can be opened.
#pragma once

#include "show/platform.h"

namespace qx {

// Runs the whole show on the terminal on standard input and output and returns its exit
// code.  The terminal is given back as it was found on every way out.
int runTerminalShow();

// The same on the terminal at `inFd` / `outFd`, running `show` (which gets the platform and
// the starting screen, and must call `showEnded`) on the show thread.  For tests.
using ShowBody = int (*)(Platform& platform, const VideoState& screenAsFound);
int runTerminalShowOn(int inFd, int outFd, ShowBody show);

} // namespace qx

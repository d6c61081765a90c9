// SPDX-License-Identifier: MIT
// The terminal backend: the show on a text terminal when no display can be opened.
#pragma once

#include "machine/platform.h"

namespace qx {

// Runs `show` on the terminal on standard input and output and returns its exit code.  The
// terminal is given back as it was found on every way out.
int runTerminalShow(ShowBody show);

// The same on the terminal at `inFd` / `outFd`.  For tests.
int runTerminalShowOn(int inFd, int outFd, ShowBody show);

} // namespace qx

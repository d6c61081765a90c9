// The terminal backend: the show on a text terminal when no display can be opened.
#pragma once

namespace qx {

// Runs the whole show on the terminal on standard input and output and returns its exit
// code.  The terminal is given back as it was found on every way out.
int runTerminalShow();

} // namespace qx

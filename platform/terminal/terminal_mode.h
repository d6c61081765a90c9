// SPDX-License-Identifier: MIT
// The terminal's modes while the show runs: raw input (no echo, no line buffering, no
// signals from the keyboard, so Ctrl+C arrives as a key), the alternate screen, no line
// wrap, the terminal's own cursor hidden.  Whatever way the program ends, the terminal is
// given back as it was found: `leaveTerminal` runs at a normal end, at exit, and from the
// handlers of the crash signals; it is idempotent and async-signal-safe.
#pragma once

namespace qx {

// Takes over the terminal: its modes on `inFd`, the screen sequences written to `outFd`.
// Returns false, changing nothing, when either is not a terminal.
bool enterTerminal(int inFd, int outFd);
void leaveTerminal();
// After the program was stopped and continued: the modes again (the screen must be redrawn).
void resumeTerminal();

// The terminal's size in cells; false if it cannot be had.
bool terminalSize(int fd, int& columns, int& rows);

} // namespace qx

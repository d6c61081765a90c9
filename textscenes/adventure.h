// SPDX-License-Identifier: MIT
// The mock text adventure: a status bar, the game's banner and first room scrolling up from
// the bottom row, four commands typed after long thinking pauses, a sudden death, and back
// at the DOS prompt the command that starts the mock development environment.
#pragma once

namespace qx {

// Starts on the mock boot's screen.  On return the window is the whole screen,
// textAttribute 7 and the cursor visible at (1,25), below the typed command on row 24.
void adventureParody();

} // namespace qx

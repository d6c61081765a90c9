// SPDX-License-Identifier: MIT
// The mock development environment: its start-up banner, the editor with a line of code in
// colour, a mouse pointer that wanders to the File menu, the Open a File dialog with a name
// typed into it, the second editor window, a double click and the Compiling box.
#pragma once

namespace qx {

// Runs the scene on the text screen left by the adventure (cursor on the bottom row).  On
// return the window is the whole screen, the cursor hidden and textAttribute 05h; the
// Compiling box and the pointer stay on the screen.
void ideParody();

} // namespace qx

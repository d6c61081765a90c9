// SPDX-License-Identifier: MIT
// The 8x16 VGA text font, compiled in from the console font the build was given, and the
// Unicode form of every character of code page 437.
#pragma once

#include <cstdint>

namespace qx {

// Glyph rows, top first; bit 7 is the leftmost of the 8 dots.
extern const uint8_t VgaFont[256][16];

// Code page 437 as Unicode (00h and FFh as blanks).
extern const char32_t cp437ToUnicode[256];

} // namespace qx

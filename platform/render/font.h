// SPDX-License-Identifier: MIT
// The 8x16 VGA text font, compiled in from the console font the build was given (and, from
// cp437.h, the Unicode form of every character of code page 437 that it was found by).
#pragma once

#include "platform/render/cp437.h"

#include <cstdint>

namespace qx {

// Glyph rows, top first; bit 7 is the leftmost of the 8 dots.
extern const uint8_t VgaFont[256][16];

} // namespace qx

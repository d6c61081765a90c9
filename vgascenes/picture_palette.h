// SPDX-License-Identifier: MIT
// The picture's palette: 256 entries of red, green, blue (0..63), entry k at bytes 3k..3k+2.
// Entries 1..4 and 16..255 reach the DAC during the reveal; 0 and 5..15 are never used.
#pragma once

#include <cstdint>

namespace qx {

extern const uint8_t picturePalette[768];

} // namespace qx

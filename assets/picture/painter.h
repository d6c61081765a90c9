// SPDX-License-Identifier: MIT
// Draws the closing picture: a city by a river at night under a crescent moon, the group's
// chrome logo in the sky, a neon sign on a rooftop and four farewell lines below.
#pragma once

#include <cstdint>
#include <vector>

namespace qx::art {

// The picture as the show's buffer holds it: `bufferSize` bytes, offset n = screen offset n
// (y * 320 + x); offset 0 is pixel (0, 0), which the file does not carry, and offset 64,000
// is the file's last byte.  The same bytes on every call.
std::vector<uint8_t> drawPicture();

// The texts of the four farewell lines, top to bottom.
extern const char* const farewellLines[4];

} // namespace qx::art

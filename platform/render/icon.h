// SPDX-License-Identifier: MIT
// The program's icon: the letters "QX" of the show's own VGA text font on a text-mode blue
// field, drawn as pixel art at any size the desktop asks for (the window's icon and the
// hicolor theme's PNGs come from here).
#pragma once

#include <cstdint>
#include <vector>

namespace qx {

struct RgbaImage {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba; // width * height * 4, row by row, straight alpha
};

constexpr int iconMinSize = 16;
constexpr int iconMaxSize = 1024;

// A square icon `size` pixels wide; empty when the size is outside
// [iconMinSize, iconMaxSize].  Sizes that are multiples of 16 are exact pixel art.
RgbaImage drawIcon(int size);

} // namespace qx

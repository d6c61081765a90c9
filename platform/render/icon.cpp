// SPDX-License-Identifier: MIT
#include "platform/render/icon.h"

#include "platform/render/font.h"
#include "platform/render/renderer.h"

namespace qx {

namespace {

// The icon is laid out on a grid of 16x16 dots: two 8x16 glyphs side by side, as the text
// mode shows them, with the four corner dots cut away.
constexpr int gridSize = 16;
constexpr int glyphWidth = 8;
constexpr uint8_t leftLetter = 'Q';
constexpr uint8_t rightLetter = 'X';
constexpr int fieldColour = 1;  // blue, the text screens' background
constexpr int leftColour = 14;  // yellow
constexpr int rightColour = 15; // bright white

bool cornerDot(int x, int y) {
    return (x == 0 || x == gridSize - 1) && (y == 0 || y == gridSize - 1);
}

// The text colour of dot (x, y) of the grid, or -1 where the icon is transparent.
int dotColour(int x, int y) {
    if (cornerDot(x, y)) return -1;
    const bool left = x < glyphWidth;
    const uint8_t glyph = left ? leftLetter : rightLetter;
    const int column = left ? x : x - glyphWidth;
    const bool lit = ((VgaFont[glyph][y] >> (7 - column)) & 1) != 0;
    if (!lit) return fieldColour;
    return left ? leftColour : rightColour;
}

} // namespace

RgbaImage drawIcon(int size) {
    RgbaImage image;
    if (size < iconMinSize || size > iconMaxSize) return image;
    image.width = size;
    image.height = size;
    image.rgba.resize(size_t(size) * size_t(size) * 4);
    uint8_t* out = image.rgba.data();
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x, out += 4) {
            const int colour = dotColour(x * gridSize / size, y * gridSize / size);
            if (colour < 0) continue; // left transparent black
            out[0] = TextColours[colour][0];
            out[1] = TextColours[colour][1];
            out[2] = TextColours[colour][2];
            out[3] = 255;
        }
    }
    return image;
}

} // namespace qx

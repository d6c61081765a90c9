// SPDX-License-Identifier: MIT
// The generator's own bitmap fonts: proportional glyphs drawn as text, '#' for a set pixel,
// rows separated by '|'.  Three sizes: 5x7 for the group's name and the first farewell line,
// 3x5 for the small lines, 7x10 with two-pixel strokes for the big closing line.
#pragma once

#include <functional>
#include <string_view>

namespace qx::art {

struct Glyph {
    char code;
    std::string_view rows; // "#..#|.##.|..." top row first
};

struct Font {
    int height;
    int spacing; // blank columns between two glyphs
    const Glyph* glyphs;
    int count;
};

const Font& mediumFont(); // 5x7
const Font& smallFont();  // 3x5
const Font& bigFont();    // 7x10

// Width in pixels of `text` set in `font` (no spacing after the last glyph).  A character
// the font lacks is a mistake in the picture's source: the generator stops with a message.
int textWidth(const Font& font, std::string_view text);

// Calls plot(x, y, row) for every set pixel of `text` with its top left corner at (x, y);
// `row` is the pixel's row inside the glyph (0 at the top), for vertical colour ramps.
void forEachTextPixel(const Font& font, std::string_view text, int x, int y,
                      const std::function<void(int, int, int)>& plot);

} // namespace qx::art

namespace qx::art {
// Every glyph has the font's height and rows of equal width; returns false and names the
// first bad glyph on standard error otherwise.
bool fontsAreWellFormed();
} // namespace qx::art

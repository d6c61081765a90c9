// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_colours.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <string_view>

namespace qx {

namespace {

// Indexed by a cube step 0 to 5. The first gap is 95 and the others are 40, so the nearest step
// can't be found by one division.
constexpr std::array<int, 6> cubeLevels = {0, 95, 135, 175, 215, 255};

// The cube step nearest to each component value.
const std::array<uint8_t, 256>& cubeStep() {
    static const std::array<uint8_t, 256> table = [] {
        std::array<uint8_t, 256> t{};
        for (int v = 0; v < 256; ++v) {
            int best = 0;
            // The strict comparison keeps the lower step at a tie: 115 is 20 away from both 95 and
            // 135 and gets step 1.
            for (int i = 1; i < 6; ++i)
                if (std::abs(cubeLevels[size_t(i)] - v) < std::abs(cubeLevels[size_t(best)] - v))
                    best = i;
            t[size_t(v)] = uint8_t(best);
        }
        return t;
    }();
    return table;
}

// Squared distance, enough for comparing; its largest value, 3 * 255 * 255, fits an int. The bits
// above the low 24 must be zero.
int distance(uint32_t a, uint32_t b) {
    const int dr = int(a >> 16) - int(b >> 16);
    const int dg = int((a >> 8) & 0xFF) - int((b >> 8) & 0xFF);
    const int db = int(a & 0xFF) - int(b & 0xFF);
    return dr * dr + dg * dg + db * db;
}

} // namespace

uint32_t xterm256Rgb(int index) {
    if (index >= 232) {
        const auto v = uint32_t(8 + 10 * (index - 232));
        return v << 16 | v << 8 | v;
    }
    // The rest is a base-6 number, red first: 110 gives 94, digits 2, 3, 4, so 0x87AFD7. An index
    // below 16 comes out as black.
    const int i = std::max(index, 16) - 16;
    return uint32_t(cubeLevels[size_t(i / 36)]) << 16 |
           uint32_t(cubeLevels[size_t(i / 6 % 6)]) << 8 | uint32_t(cubeLevels[size_t(i % 6)]);
}

uint8_t nearestXterm256(uint32_t rgb) {
    const auto& step = cubeStep();
    const int r = int(rgb >> 16), g = int((rgb >> 8) & 0xFF), b = int(rgb & 0xFF);
    const int cube = 16 + 36 * step[size_t(r)] + 6 * step[size_t(g)] + step[size_t(b)];
    // The grey nearest to the components' mean, the darker of two at a tie.
    int grey = 232 + std::clamp(((r + g + b) / 3 - 8) / 10, 0, 23);
    // The division rounds down, so the next grey may be nearer: a mean of 17 starts at 232 (level
    // 8) and moves to 233 (level 18). 255 is the last grey.
    if (grey < 255 && distance(rgb, xterm256Rgb(grey + 1)) < distance(rgb, xterm256Rgb(grey)))
        ++grey;
    // At a tie the cube colour wins.
    return uint8_t(distance(rgb, xterm256Rgb(grey)) < distance(rgb, xterm256Rgb(cube)) ? grey
                                                                                       : cube);
}

uint8_t nearestAnsi16(uint32_t rgb, const uint32_t* vgaColours) {
    int best = 0;
    for (int i = 1; i < 16; ++i)
        if (distance(rgb, vgaColours[i]) < distance(rgb, vgaColours[best])) best = i;
    // The search runs in VGA order, so the index found is translated: VGA 1 returns 4.
    return ansiOfVga[best];
}

ColourLevel chooseColourLevel(int colours, bool rgbFlag, const char* colorTerm,
                              const char* noColor) {
    // Tested first, so it overrules even COLORTERM=truecolor.
    if (noColor != nullptr && noColor[0] != 0) return ColourLevel::none;
    const std::string_view announced = colorTerm != nullptr ? colorTerm : "";
    if (announced == "truecolor" || announced == "24bit") return ColourLevel::direct;
    if (rgbFlag || colours >= (1 << 24)) return ColourLevel::direct;
    if (colours >= 256) return ColourLevel::palette256;
    // Terminals of 8 colours (xterm's own description) show the bright ones too.
    if (colours >= 8) return ColourLevel::ansi16;
    // An absent count, -1, ends here unless an earlier test chose direct.
    return ColourLevel::none;
}

} // namespace qx

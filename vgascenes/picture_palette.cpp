// SPDX-License-Identifier: MIT
// The closing picture's palette.  The generator draws with it and the show loads it, both
// from this one table, so the picture and its colours cannot drift apart.
//
// The table is written as key colours: a key marked `ramp` runs linearly (rounded) to the
// next key, every entry in between taking its share; other keys stand alone.
#include "vgascenes/picture_palette.h"

#include <cstddef>

namespace qx {
namespace {

struct Key {
    int index;
    int r, g, b;
    bool ramp;
};

constexpr bool ramp = true;
constexpr bool single = false;

constexpr Key keys[] = {
    {0, 0, 0, 0, single},
    // The logo's outline, the colours the reveal flickers in.
    {1, 45, 63, 63, single},
    {2, 21, 21, 63, single},
    {3, 9, 54, 54, single},
    {4, 0, 0, 42, single},
    // 5..13 never reach the DAC from this table: the reveal sets them itself and they keep
    // the colours it leaves (red, pale blue, purple, green).  They are written here as the
    // picture ends up, so that the table alone shows the picture as the viewer last sees it.
    {5, 63, 0, 0, single},
    {6, 50, 50, 63, single},
    {7, 40, 0, 63, single},
    {8, 0, 63, 5, ramp},
    {13, 0, 63, 5, single},
    {14, 0, 0, 0, ramp},
    {15, 0, 0, 0, single},
    // Night sky, from the city's glow on the horizon to the zenith.
    {16, 28, 20, 20, ramp},
    {21, 22, 13, 24, ramp},
    {28, 13, 7, 25, ramp},
    {37, 5, 3, 19, ramp},
    {47, 1, 1, 9, single},
    // The logo's chrome body.
    {48, 1, 2, 12, ramp},
    {52, 6, 12, 32, ramp},
    {57, 20, 38, 56, ramp},
    {61, 42, 58, 63, ramp},
    {63, 60, 63, 63, single},
    // Greys with a little blue: moon, halo, dim stars, glints.
    {64, 4, 4, 15, ramp},
    {68, 14, 15, 30, ramp},
    {73, 32, 34, 46, ramp},
    {79, 62, 62, 58, single},
    // Buildings, from the darkest fronts to the haziest backs.
    {80, 1, 1, 4, ramp},
    {86, 5, 5, 12, ramp},
    {91, 10, 9, 20, ramp},
    {95, 18, 15, 30, single},
    // Lit windows, dim brown to bright warm white.
    {96, 12, 7, 3, ramp},
    {100, 43, 36, 26, ramp},
    {105, 58, 47, 22, ramp},
    {111, 63, 62, 48, single},
    // The river.
    {112, 0, 0, 3, ramp},
    {119, 3, 4, 14, ramp},
    {127, 12, 10, 26, single},
    // Lights broken up on the water.
    {128, 6, 6, 16, ramp},
    {134, 24, 20, 22, ramp},
    {143, 58, 48, 28, single},
    // The glow of the tubes on the sign's board: board colour to tube colour.
    {144, 3, 3, 9, ramp},
    {150, 2, 16, 10, ramp},
    {159, 10, 44, 16, single},
    {160, 3, 3, 9, ramp},
    {175, 30, 6, 48, single},
    {176, 3, 3, 9, ramp},
    {191, 44, 6, 12, single},
    {192, 6, 6, 20, ramp},
    {199, 30, 32, 50, single},
    // The farewell text: gold for the big line, frost for the small ones.
    {200, 22, 9, 2, ramp},
    {207, 50, 30, 8, ramp},
    {215, 63, 60, 36, single},
    {216, 6, 8, 18, ramp},
    {224, 28, 34, 50, ramp},
    {231, 56, 60, 63, single},
    // The rule above the text.
    {232, 3, 1, 8, ramp},
    {240, 26, 10, 40, ramp},
    {247, 52, 44, 63, single},
    // The sign's board.
    {248, 3, 3, 9, ramp},
    {251, 12, 12, 22, single},
    // Black in the table: the reveal's very last palette write turns it dark red.
    {252, 0, 0, 0, single},
    {253, 16, 16, 20, single},
    {254, 5, 5, 5, single},
    {255, 63, 63, 63, single},
};

constexpr int keyCount = static_cast<int>(sizeof keys / sizeof keys[0]);

constexpr int pick(const Key& k, int c) { return c == 0 ? k.r : c == 1 ? k.g : k.b; }

// Component c (0 red, 1 green, 2 blue) of entry `index`.
constexpr uint8_t component(int index, int c) {
    for (int i = 0; i < keyCount; ++i) {
        const Key& k = keys[i];
        if (k.index == index) return static_cast<uint8_t>(pick(k, c));
        if (k.ramp && i + 1 < keyCount && k.index < index && index < keys[i + 1].index) {
            const Key& next = keys[i + 1];
            const int span = next.index - k.index;
            const int t = index - k.index;
            return static_cast<uint8_t>((pick(k, c) * (span - t) + pick(next, c) * t + span / 2) /
                                        span);
        }
    }
    return 0;
}

// Every entry must be covered by a key or a ramp, in order, with 6-bit components.
constexpr bool keysAreWellFormed() {
    int covered = 0;
    for (int i = 0; i < keyCount; ++i) {
        const Key& k = keys[i];
        if (k.index != covered) return false;
        for (int c = 0; c < 3; ++c) {
            if (pick(k, c) < 0 || pick(k, c) > 63) return false;
        }
        covered = k.ramp ? (i + 1 < keyCount ? keys[i + 1].index : -1) : k.index + 1;
        if (covered < 0) return false;
    }
    return covered == 256;
}
static_assert(keysAreWellFormed(), "the palette keys must cover 0..255 in order");

} // namespace

#define QX_RGB(k) component(k, 0), component(k, 1), component(k, 2),
#define QX_RGB4(k) QX_RGB(k) QX_RGB((k) + 1) QX_RGB((k) + 2) QX_RGB((k) + 3)
#define QX_RGB16(k) QX_RGB4(k) QX_RGB4((k) + 4) QX_RGB4((k) + 8) QX_RGB4((k) + 12)
#define QX_RGB64(k) QX_RGB16(k) QX_RGB16((k) + 16) QX_RGB16((k) + 32) QX_RGB16((k) + 48)

extern const uint8_t picturePalette[768] = {QX_RGB64(0) QX_RGB64(64) QX_RGB64(128) QX_RGB64(192)};

#undef QX_RGB64
#undef QX_RGB16
#undef QX_RGB4
#undef QX_RGB

} // namespace qx

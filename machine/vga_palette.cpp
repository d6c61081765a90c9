// SPDX-License-Identifier: MIT
// The 256-colour palette that the VGA BIOS loads with mode 13h, built from its structure:
// the 16 EGA colours, a 16-step grey ramp, then nine rings of 24 hues (three intensities,
// each at high, medium and low saturation), and 8 black entries.
#include "machine/machine.h"

#include <array>

namespace qx {

namespace {

constexpr std::array<uint8_t, dacBytes> buildPalette() {
    std::array<uint8_t, dacBytes> p{};
    int n = 0;
    auto put = [&](int r, int g, int b) {
        p[size_t(n * 3)] = uint8_t(r);
        p[size_t(n * 3 + 1)] = uint8_t(g);
        p[size_t(n * 3 + 2)] = uint8_t(b);
        ++n;
    };
    // 0-15: the text colours.  Bit 0 blue, bit 1 green, bit 2 red, bit 3 bright; brown
    // (colour 6) has its green halved.
    for (int c = 0; c < 16; ++c) {
        const int base = (c & 8) ? 21 : 0;
        int r = base + ((c & 4) ? 42 : 0);
        int g = base + ((c & 2) ? 42 : 0);
        const int b = base + ((c & 1) ? 42 : 0);
        if (c == 6) g = 21;
        put(r, g, b);
    }
    // 16-31: greys.
    constexpr int greys[16] = {0, 5, 8, 11, 14, 17, 20, 24, 28, 32, 36, 40, 45, 50, 56, 63};
    for (int v : greys) put(v, v, v);
    // 32-247: for each intensity, three saturations; each ring walks blue, magenta, red,
    // yellow, green, cyan and back, one component moving at a time through five levels.
    constexpr int levels[9][5] = {
        {0, 16, 31, 47, 63}, {31, 39, 47, 55, 63}, {45, 49, 54, 58, 63},
        {0, 7, 14, 21, 28},  {14, 17, 21, 24, 28}, {20, 22, 24, 26, 28},
        {0, 4, 8, 12, 16},   {8, 10, 12, 14, 16},  {11, 12, 13, 15, 16},
    };
    for (const auto& l : levels) {
        const int lo = l[0], hi = l[4];
        for (int i = 0; i < 4; ++i) put(l[i], lo, hi);     // blue -> magenta: red rises
        for (int i = 0; i < 4; ++i) put(hi, lo, l[4 - i]); // magenta -> red: blue falls
        for (int i = 0; i < 4; ++i) put(hi, l[i], lo);     // red -> yellow: green rises
        for (int i = 0; i < 4; ++i) put(l[4 - i], hi, lo); // yellow -> green: red falls
        for (int i = 0; i < 4; ++i) put(lo, hi, l[i]);     // green -> cyan: blue rises
        for (int i = 0; i < 4; ++i) put(lo, l[4 - i], hi); // cyan -> blue: green falls
    }
    // 248-255: black.
    while (n < 256) put(0, 0, 0);
    return p;
}

constexpr auto palette = buildPalette();

} // namespace

const uint8_t DefaultVgaPalette[dacBytes] = {
#define QX_P(i) palette[i]
#define QX_P8(i)                                                                                   \
    QX_P(i), QX_P(i + 1), QX_P(i + 2), QX_P(i + 3), QX_P(i + 4), QX_P(i + 5), QX_P(i + 6),         \
        QX_P(i + 7)
#define QX_P64(i)                                                                                  \
    QX_P8(i), QX_P8(i + 8), QX_P8(i + 16), QX_P8(i + 24), QX_P8(i + 32), QX_P8(i + 40),            \
        QX_P8(i + 48), QX_P8(i + 56)
    QX_P64(0),   QX_P64(64),  QX_P64(128), QX_P64(192), QX_P64(256), QX_P64(320),
    QX_P64(384), QX_P64(448), QX_P64(512), QX_P64(576), QX_P64(640), QX_P64(704),
#undef QX_P64
#undef QX_P8
#undef QX_P
};

} // namespace qx

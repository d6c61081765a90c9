// SPDX-License-Identifier: MIT
// The program's icon: the font's letters, drawn at every size the desktop files use.
#include "platform/render/font.h"
#include "platform/render/icon.h"
#include "platform/render/renderer.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qx {
namespace {

// Points at the four bytes of one pixel, red, green, blue and alpha, in rows without padding. The
// caller keeps x and y inside the image and the image alive.
const uint8_t* pixel(const RgbaImage& image, int x, int y) {
    return &image.rgba[(size_t(y) * size_t(image.width) + size_t(x)) * 4];
}

TEST(Icon, SmallestIconIsTheLettersOfTheFontDotForDot) {
    const RgbaImage icon = drawIcon(16);
    ASSERT_EQ(icon.width, 16);
    ASSERT_EQ(icon.rgba.size(), 16u * 16u * 4u);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            SCOPED_TRACE(testing::Message() << "dot " << x << "," << y);
            const uint8_t* p = pixel(icon, x, y);
            // The four corner dots are transparent, and their colour is left unchecked.
            const bool corner = (x == 0 || x == 15) && (y == 0 || y == 15);
            if (corner) {
                EXPECT_EQ(p[3], 0);
                continue;
            }
            const uint8_t glyph = x < 8 ? 'Q' : 'X';
            // Bit 7 of a font row is its leftmost dot: x = 10 is column 2 of the X, read with a
            // shift of 5.
            const bool lit = ((VgaFont[glyph][y] >> (7 - x % 8)) & 1) != 0;
            const uint8_t* want = TextColours[lit ? (x < 8 ? 14 : 15) : 1];
            EXPECT_EQ(p[3], 255);
            EXPECT_EQ(std::memcmp(p, want, 3), 0);
        }
    }
}

TEST(Icon, EveryThemeSizeIsTheSmallestScaledWhole) {
    const RgbaImage base = drawIcon(16);
    for (int size : {32, 48, 64, 128, 256}) {
        SCOPED_TRACE(size);
        const RgbaImage icon = drawIcon(size);
        ASSERT_EQ(icon.width, size);
        ASSERT_EQ(icon.height, size);
        // Each dot of the small icon becomes a k by k square: at size 48, k is 3 and pixel (47,
        // 47) must equal dot (15, 15).
        const int k = size / 16;
        // One flag for the whole image stops at the first difference instead of reporting up to
        // 65,536 pixels.
        bool same = true;
        for (int y = 0; y < size && same; ++y)
            for (int x = 0; x < size && same; ++x)
                same = std::memcmp(pixel(icon, x, y), pixel(base, x / k, y / k), 4) == 0;
        EXPECT_TRUE(same);
    }
}

TEST(Icon, SizesOutsideTheRangeGiveNoImage) {
    for (int size : {-16, 0, 15, iconMaxSize + 1}) {
        SCOPED_TRACE(size);
        EXPECT_TRUE(drawIcon(size).rgba.empty());
    }
    EXPECT_EQ(drawIcon(20).width, 20); // any size in range, not only multiples of 16
}

} // namespace
} // namespace qx

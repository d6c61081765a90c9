// SPDX-License-Identifier: MIT
// The factory scene's still picture: the ramp line, the belts, the floor and crates, the
// logo, the window's hidden tail and the wall repair under an anvil.
#include "machine_fixture.h"

#include "vgascenes/factory_picture.h"
#include "vgascenes/real48.h"

#include <cstring>
#include <set>
#include <utility>

namespace qx::test {
namespace {

using Pixels = std::set<std::pair<int, int>>; // (x, y)

// Starts each test in VGA mode on the fixture's machine. Drawing calls write to the emulated frame
// buffer, and the tests read it back through at() for one pixel or drawn() for the whole visible
// shape.
class FactoryPicture : public MachineTest {
protected:
    void SetUp() override {
        MachineTest::SetUp();
        setVideoMode(modeVga);
    }
    static uint8_t at(int x, int y) { return pixelAt(static_cast<uint32_t>(y * 320 + x)); }
    // Every visible pixel that is not `background`.
    static Pixels drawn(uint8_t background = 0) {
        // 64,000 is 320 x 200, so the hidden bytes after the screen are not looked at. A pixel
        // painted in the background colour is not counted either, which is why some tests fill the
        // screen with 99 first.
        Pixels p;
        for (int o = 0; o < 64000; ++o) {
            if (frameBuffer()[o] != background) p.insert({o % 320, o / 320});
        }
        return p;
    }
};

TEST(Real48, RoundsEveryResultTo40BitsWithTiesAwayFromZero) {
    const Real48 big = Real48::fromInt(1 << 20 | 1);
    // (2^20 + 1)^2 = 2^40 + 2^21 + 1 needs 41 bits; the dropped 1 is a tie and goes up.
    EXPECT_EQ(roundToInteger(big * big), (int64_t{1} << 40) + (int64_t{1} << 21) + 2);
    // The negative product has the same magnitude as the positive one, so its tie must move away
    // from zero, not upward.
    EXPECT_EQ(roundToInteger(Real48::fromInt(0) - big * big),
              -((int64_t{1} << 40) + (int64_t{1} << 21) + 2));
    // 1/3 is 2^41/3 x 2^-41 rounded up (the dropped part is 2/3); three times it is
    // 2^41 + 1 units, which rounds back down to exactly 1.
    const Real48 third = Real48::fromInt(1) / Real48::fromInt(3);
    EXPECT_EQ(third.significand, ((uint64_t{1} << 41) + 1) / 3);
    EXPECT_EQ(third.exponent, -41);
    const Real48 one = third * Real48::fromInt(3);
    // The product, 2^41 + 1 units of 2^-41, is too long for 40 bits. Dropping two bits leaves 2^39
    // units of 2^-39, with the top bit of the significand set.
    EXPECT_EQ(one.significand, uint64_t{1} << 39);
    EXPECT_EQ(one.exponent, -39);

    struct Case {
        int num, den;
        int64_t rounded;
    };
    // Exact halves go away from zero: 5/2 gives 3 and -3/2 gives -2. The others go to the nearest
    // integer, as 1695/27 = 62.8 gives 63.
    for (const Case& c : {Case{5, 2, 3}, Case{-5, 2, -3}, Case{7, 2, 4}, Case{-3, 2, -2},
                          Case{1, 3, 0}, Case{-2, 3, -1}, Case{1695, 27, 63}, Case{0, 9, 0}}) {
        EXPECT_EQ(roundToInteger(Real48::fromInt(c.num) / Real48::fromInt(c.den)), c.rounded)
            << c.num << "/" << c.den;
    }
}

TEST_F(FactoryPicture, RampLineIsExactlyTheTabledPixelsRowByRow) {
    drawLine(15, 65, 150, 85, 11);
    // Row 65 + i covers columns first[i]..first[i + 1] - 1.
    const int first[] = {15, 19, 26,  32,  39,  46,  53,  59,  66,  73,  80,
                         86, 93, 100, 107, 113, 120, 127, 134, 140, 147, 151};
    Pixels expected;
    // The line drops 20 rows over 135 columns, one row per 6.75 columns. The end rows hold about
    // half a run: row 65 has columns 15 to 18, row 85 has 147 to 150, and the rows between have 6
    // or 7 pixels.
    for (int i = 0; i <= 20; ++i) {
        for (int x = first[i]; x < first[i + 1]; ++x) expected.insert({x, 65 + i});
    }
    // Checks the table itself: 151 - 15 = 136, one pixel for each column.
    ASSERT_EQ(expected.size(), 136u);
    EXPECT_EQ(drawn(), expected);
    EXPECT_EQ(at(15, 65), 11);
    EXPECT_EQ(at(150, 85), 11);
}

TEST_F(FactoryPicture, DegenerateLinesNeedNoSlope) {
    struct Case {
        int x1, y1, x2, y2;
        Pixels pixels;
    };
    // A single point, a vertical line drawn both ways, a horizontal one from right to left, and
    // the last visible pixel. With equal x values a slope of dy/dx would divide by zero.
    const Case cases[] = {
        {7, 9, 7, 9, {{7, 9}}},
        {3, 5, 3, 2, {{3, 2}, {3, 3}, {3, 4}, {3, 5}}},
        {3, 2, 3, 5, {{3, 2}, {3, 3}, {3, 4}, {3, 5}}},
        {6, 1, 4, 1, {{4, 1}, {5, 1}, {6, 1}}},
        {319, 199, 319, 199, {{319, 199}}},
    };
    for (const Case& c : cases) {
        // Clears the previous case's line, since drawn() reports whatever is on the screen.
        std::memset(frameBuffer(), 0, frameBufferBytes);
        drawLine(static_cast<int16_t>(c.x1), static_cast<int16_t>(c.y1), static_cast<int16_t>(c.x2),
                 static_cast<int16_t>(c.y2), 5);
        EXPECT_EQ(drawn(), c.pixels) << c.x1 << "," << c.y1 << " to " << c.x2 << "," << c.y2;
    }
}

TEST_F(FactoryPicture, SteepAndReversedLinesHaveAPixelInEveryRowAndColumn) {
    // From right to left and bottom to top: walks c and d; the end points are included.
    drawLine(40, 90, 10, 0, 9);
    const Pixels p = drawn();
    // The line is three times as tall as it is wide, so stepping by column alone would leave rows
    // empty; checking rows and columns catches gaps either way.
    for (int y = 0; y <= 90; ++y) {
        int n = 0;
        for (int x = 10; x <= 40; ++x) n += p.count({x, y}) ? 1 : 0;
        EXPECT_GE(n, 1) << "row " << y;
    }
    for (int x = 10; x <= 40; ++x) {
        int n = 0;
        for (int y = 0; y <= 90; ++y) n += p.count({x, y}) ? 1 : 0;
        EXPECT_GE(n, 1) << "column " << x;
    }
    EXPECT_TRUE(p.count({40, 90}) && p.count({10, 0}));
    for (const auto& [x, y] : p) {
        // The ideal line is x = 10 + y/3, for instance 25 at row 45, and rounding may move a pixel
        // by at most one column.
        EXPECT_NEAR(x, 10 + (y * 30.0) / 90, 1.0) << x << "," << y; // on the line
    }
}

TEST_F(FactoryPicture, BeltWithoutMiddlesIsTheTwoEndsSideBySide) {
    std::memset(frameBuffer(), 99, 64000);
    drawBelt(40, 10, 0, false);
    for (int j = 0; j < 7; ++j) {
        for (int i = 0; i < 7; ++i) {
            const uint8_t left = BeltLeftEnd.at(j, i), right = BeltRightEnd.at(j, i);
            // Colour 26 in the belt sprites is see-through and leaves the 99 underneath. The
            // sprite starts one pixel right of and below the position passed in, so 40, 10 puts
            // its corner at 41, 11.
            EXPECT_EQ(at(41 + i, 11 + j), left == 26 ? 99 : left) << i << "," << j;
            EXPECT_EQ(at(48 + i, 11 + j), right == 26 ? 99 : right) << i << "," << j;
        }
    }
    // 14 pixels wide (41..54) and 7 rows (11..17): nothing around it changes.
    const Pixels touched = drawn(99);
    for (const auto& [x, y] : touched) {
        EXPECT_TRUE(x >= 41 && x <= 54 && y >= 11 && y <= 17) << x << "," << y;
    }
    EXPECT_TRUE(touched.count({41, 13}) && touched.count({54, 13})); // black ends are drawn
}

TEST_F(FactoryPicture, ReversedBeltSwapsOnlyColoursOneTwoSixAndEight) {
    std::memset(frameBuffer(), 99, 64000);
    drawBelt(0, 0, 3, false);
    drawBelt(0, 20, 3, true);
    // Indexed by the plain belt's colour, giving the reversed one: 1 and 2 change places, as do 6
    // and 8. The second belt is 20 rows lower, so equal columns can be compared directly.
    const uint8_t swapped[10] = {0, 2, 1, 3, 4, 5, 8, 7, 6, 9};
    int changes[10] = {};
    for (int y = 1; y <= 7; ++y) {
        for (int x = 1; x <= 32; ++x) {
            const uint8_t plain = at(x, y), reversed = at(x, y + 20);
            if (plain == 99) {
                EXPECT_EQ(reversed, 99);
                continue;
            }
            // Keeps the index inside the ten-entry table.
            ASSERT_LE(plain, 9);
            EXPECT_EQ(reversed, swapped[plain]) << x << "," << y;
            if (reversed != plain) ++changes[plain];
        }
    }
    // Makes sure each swapped colour really occurs in the belt; otherwise the comparison above
    // could pass without testing the swap.
    for (int v : {1, 2, 6, 8}) EXPECT_GT(changes[v], 0) << v;
}

// Draws the complete scene before each test, so the tests below check how the parts overlap as
// well as the parts themselves.
class StillPicture : public FactoryPicture {
protected:
    void SetUp() override {
        FactoryPicture::SetUp();
        drawFactoryPicture();
    }
    // Both crates are 35 columns wide.
    static bool inCrate(int x) { return (x >= 70 && x <= 104) || (x >= 131 && x <= 165); }
    // The 12 x 12 tile repeats from the top left corner of the screen, and the tile is read row
    // first: wall(140, 190) is row 10, column 8.
    static uint8_t wall(int x, int y) { return WallTile.at(y % 12, x % 12); }
};

TEST_F(StillPicture, FloorRowsOutsideTheCrates) {
    for (int x = 0; x < 320; ++x) {
        if (inCrate(x)) continue;
        // The floor's edge, colour 16, is one row higher in the right half. At x 50 row 190 is
        // still wall and 191 is the edge; at x 200 row 190 is the edge and 191 is already floor.
        EXPECT_EQ(at(x, 190), x < 160 ? wall(x, 190) : 16) << x;
        EXPECT_EQ(at(x, 191), x < 160 ? 16 : 26) << x;
        for (int y = 192; y < 200; ++y) EXPECT_EQ(at(x, y), 26) << x << "," << y;
        EXPECT_EQ(at(x, 189), wall(x, 189)) << x;
    }
}

TEST_F(StillPicture, CratesCarryTheirLabelsAndOnlyTheirOpaquePixels) {
    for (int r = 0; r < 23; ++r) {
        for (int c = 0; c < 35; ++c) {
            const uint8_t sprite = CrateSprite.at(r, c);
            // On the left crate, rows 14 to 18 (screen rows 190 to 194) come from the label
            // instead of the crate sprite. A 0 there shows the background, not the crate's own
            // pixel.
            const uint8_t left = (r >= 14 && r <= 18) ? PillowsLabel.at(r - 14, c) : sprite;
            const int y = 176 + r;
            // What the wall and floor would show at this row without a crate, needed wherever a
            // sprite pixel is 0.
            auto under = [&](int x) {
                return y < 190    ? wall(x, y)
                       : y == 190 ? (x < 160 ? wall(x, y) : 16)
                       : y == 191 ? (x < 160 ? 16 : 26)
                                  : 26;
            };
            EXPECT_EQ(at(70 + c, y), left != 0 ? left : under(70 + c)) << c << "," << r;
            EXPECT_EQ(at(131 + c, y), sprite != 0 ? sprite : under(131 + c)) << c << "," << r;
        }
    }
}

TEST_F(StillPicture, BeltsSitWhereTheAnvilsExpectThem) {
    struct Belt {
        // An anvil is four rows high, so it rests with its top at surfaceRow - 4: y 27 on the belt
        // at row 31.
        int surfaceRow, firstX, lastX;
    };
    for (const Belt& b : {Belt{31, 15, 78}, Belt{51, 58, 103}, Belt{101, 123, 258},
                          Belt{26, 93, 282}, Belt{131, 159, 300}, Belt{131, 16, 139}}) {
        for (int x = b.firstX; x <= b.lastX; ++x) {
            // Colours 1 to 3 mark the moving surface of a belt.
            const uint8_t v = at(x, b.surfaceRow);
            EXPECT_TRUE(v >= 1 && v <= 3) << x << "," << b.surfaceRow;
        }
        // The neighbours on both sides must have other colours, which fixes the exact ends of the
        // surface.
        for (int x : {b.firstX - 1, b.lastX + 1}) {
            const uint8_t v = at(x, b.surfaceRow);
            EXPECT_FALSE(v >= 1 && v <= 3) << x << "," << b.surfaceRow;
        }
    }
}

TEST_F(StillPicture, LogoIs727PixelsOfColour27InItsBoxAndTheTailIsEmpty) {
    int logo = 0;
    for (int o = 0; o < 64000; ++o) {
        // The whole screen is scanned, so this also proves that nothing else in the picture uses
        // colour 27.
        if (frameBuffer()[o] != 27) continue;
        ++logo;
        const int x = o % 320, y = o / 320;
        EXPECT_TRUE(x >= 20 && x <= 108 && y >= 92 && y <= 115) << x << "," << y;
    }
    EXPECT_EQ(logo, 727);
    for (uint32_t o = 64000; o < 65536; ++o) ASSERT_EQ(frameBuffer()[o], 0) << o;
}

TEST_F(StillPicture, PaletteLoadsTheSceneColoursOnly) {
    // The scene sets 28 colours of three bytes each; the remaining entries must keep the mode's
    // default palette.
    for (int i = 0; i < 28 * 3; ++i)
        EXPECT_EQ(dacPalette()[i], ScenePalette[static_cast<size_t>(i)]) << i;
    for (int i = 28 * 3; i < 768; ++i) EXPECT_EQ(dacPalette()[i], DefaultVgaPalette[i]) << i;
    // Bytes 6 and 9 are where colours 2 and 3 start: the two are the same colour in the still
    // picture.
    EXPECT_EQ(std::memcmp(dacPalette() + 6, dacPalette() + 9, 3), 0);
}

TEST_F(StillPicture, RestoreWallRedrawsTheRightCrateOnlyBelowRow174) {
    // The two values sit on either side of the limit: 174 leaves the crate alone, 175 has it
    // redrawn, although the repaired patch at x 20 is nowhere near it.
    for (uint16_t y : {uint16_t{174}, uint16_t{175}}) {
        drawFactoryPicture();
        // This is row 14, column 9 of the crate, whose corner is at 131, 176. The mark survives
        // only if the crate is not redrawn.
        pixelAt(190 * 320 + 140) = 99; // a mark on the right crate
        restoreWall(20, y);
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 6; ++c) EXPECT_EQ(at(20 + c, y + r), wall(20 + c, y + r));
        }
        EXPECT_EQ(at(140, 190), y == 175 ? CrateSprite.at(14, 9) : 99) << y;
    }
}

TEST_F(StillPicture, RestoreWallOneRowAboveTheScreenWritesTheTailAndTheTopRows) {
    std::memset(frameBuffer(), 99, frameBufferBytes);
    // 65,535 is -1 in 16 bits. The offset wraps as well: 65,535 x 320 modulo 65,536 is 65,216, so
    // the first row lands in the hidden tail and the next three on screen rows 0 to 2.
    restoreWall(30, 65535);
    // Row 65,535 is the tail's last 320 bytes; its tile row is 65,535 mod 12 = 3.
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(pixelAt(65216 + 30 + c), WallTile.at(3, (30 + c) % 12)) << c;
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 6; ++c) EXPECT_EQ(at(30 + c, r), wall(30 + c, r)) << c << "," << r;
    }
    // 65,535 > 174: the crate is drawn over the marks.
    EXPECT_EQ(at(131, 179), CrateSprite.at(3, 0));
    int marks = 0;
    for (uint32_t o = 0; o < frameBufferBytes; ++o) marks += pixelAt(o) != 99 ? 1 : 0;
    // The patch is 6 x 4 = 24 pixels. The other 790 belong to the crate: its sprite has 35 x 23 =
    // 805 pixels, and the 15 see-through ones leave the 99 in place.
    EXPECT_EQ(marks, 24 + 790);
}

} // namespace
} // namespace qx::test

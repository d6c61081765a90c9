// SPDX-License-Identifier: MIT
#include "vgascenes/factory_picture.h"

#include "machine/machine.h"
#include "vgascenes/real48.h"

#include <array>
#include <string_view>

namespace qx {
namespace {

// ---------------------------------------------------------------- renderings
//
// Each stored picture is written below as text, one line per row: the two-digit row number,
// a blank, then one character per pixel.  The digits 0..9 are palette indices 0..9, the
// letters continue them (A = 10 ... P = 25), and a full stop is the picture's transparent
// value.  A row shorter than the picture is transparent to its right.  The text becomes
// bytes at compile time, and a malformed line stops the build.

constexpr uint8_t noTransparency = 255; // for the wall tile: every pixel is drawn

constexpr int legendValue(char ch) {
    if (ch >= '0' && ch <= '9') return ch - '0';
    if (ch >= 'A' && ch <= 'P') return ch - 'A' + 10;
    return -1;
}

constexpr bool isDigit(char ch) { return ch >= '0' && ch <= '9'; }

template <int W, int H>
struct Rendering {
    StoredPicture<W, H> picture{};
    int firstRow = 0;
    int rowsRead = 0;
    bool wellFormed = true;

    constexpr bool covers(int first, int count) const {
        return wellFormed && firstRow == first && rowsRead == count;
    }
};

// Writes the rows given in `text` over `base`; the rows must be consecutive.
template <int W, int H>
constexpr Rendering<W, H> overlayRows(const StoredPicture<W, H>& base, std::string_view text,
                                      uint8_t transparent) {
    Rendering<W, H> out;
    out.picture = base;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        const std::string_view line = text.substr(pos, end - pos);
        pos = end + 1;
        if (line.empty()) continue;
        if (line.size() < 3 || !isDigit(line[0]) || !isDigit(line[1]) || line[2] != ' ' ||
            line.size() - 3 > static_cast<size_t>(W)) {
            out.wellFormed = false;
            break;
        }
        const int row = (line[0] - '0') * 10 + (line[1] - '0');
        if (out.rowsRead == 0) out.firstRow = row;
        if (row != out.firstRow + out.rowsRead || row >= H) {
            out.wellFormed = false;
            break;
        }
        const std::string_view cells = line.substr(3);
        for (int c = 0; c < W; ++c) {
            int value = transparent;
            if (static_cast<size_t>(c) < cells.size() && cells[static_cast<size_t>(c)] != '.') {
                value = legendValue(cells[static_cast<size_t>(c)]);
            } else if (transparent == noTransparency) {
                value = -1;
            }
            if (value < 0) {
                out.wellFormed = false;
                return out;
            }
            out.picture.pixels[row * W + c] = static_cast<uint8_t>(value);
        }
        ++out.rowsRead;
    }
    return out;
}

template <int W, int H>
constexpr Rendering<W, H> render(std::string_view text, uint8_t transparent) {
    return overlayRows(StoredPicture<W, H>{}, text, transparent);
}

template <int W, int H>
constexpr int opaqueCount(const StoredPicture<W, H>& p, uint8_t transparent) {
    int n = 0;
    for (uint8_t v : p.pixels) n += v != transparent ? 1 : 0;
    return n;
}

// ---------------------------------------------------------------- the stored pictures

// clang-format off
// The brick pattern: M brick, N mortar, O and P dark and light marks on the bricks.
constexpr auto wallTile = render<12, 12>(R"(
00 MMMMMMMMMMMN
01 MPPPMMMMMMMN
02 MPMMMMMMMOMN
03 MMMMMMMOOOMN
04 MMMMMMMMMMMN
05 NNNNNNNNNNNN
06 MMMMNMMMMMMM
07 MMMMNMPPPMMM
08 MMOMNMPMMMMM
09 OOOMNMMMMMMM
10 MMMMNMMMMMMM
11 NNNNNNNNNNNN
)", noTransparency);
static_assert(wallTile.covers(0, 12) && opaqueCount(wallTile.picture, noTransparency) == 144);

// The belt pieces (full stop = 26).  Row 0 is the top surface in the repeating order 1, 3, 2
// across all pieces, rows 1..5 the body with one wheel (rims 4 and 9, hub 6 5 over 7 8), row
// 6 the bottom surface in the order 2, 3, 1.  The end pieces are rounded.
constexpr uint8_t beltTransparent = 26;
constexpr auto beltLeftEnd = render<7, 7>(R"(
00 ..32132
01 .104400
02 2046590
03 3047890
04 1009900
05 .200000
06 ..31231
)", beltTransparent);
constexpr auto beltMiddle = render<6, 7>(R"(
00 132132
01 004400
02 046590
03 047890
04 009900
05 000000
06 231231
)", beltTransparent);
constexpr auto beltRightEnd = render<7, 7>(R"(
00 13213..
01 004402.
02 0465901
03 0478903
04 0099002
05 000001.
06 23123..
)", beltTransparent);
static_assert(beltLeftEnd.covers(0, 7) && opaqueCount(beltLeftEnd.picture, beltTransparent) == 43);
static_assert(beltMiddle.covers(0, 7) && opaqueCount(beltMiddle.picture, beltTransparent) == 42);
static_assert(beltRightEnd.covers(0, 7) && opaqueCount(beltRightEnd.picture, beltTransparent) == 43);

// The anvil: G light, H dark.
constexpr auto anvilSprite = render<6, 4>(R"(
00 GGGGHH
01 .GGH..
02 ..GH..
03 .GGGG.
)", 0);
static_assert(anvilSprite.covers(0, 4) && opaqueCount(anvilSprite.picture, 0) == 15);

// The crate, 35 pixels wide in a 50-pixel row: the open top (rim K, inside I), the upper edge
// in J, "ACME" and a star in rows 7..11, a star and "ANVILS" in rows 14..18 (lettering L).
constexpr auto crateSprite = render<50, 23>(R"(
00 .....KKKKKKKKKKKKKKKKKKKKKKKKKKK...
01 ...KKIKIIIIIIIIIIIIIIIIIIIIIIIIKK..
02 .KKIIIKIIIIIIIIIIIIIIIIIIIIIIIIKIK.
03 JJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJ
04 JKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKJ
05 JKJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJKJ
06 JKJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJKJ
07 JKJJJJLJJJLJJJLJLJJLLLJJJLJLJLJJJKJ
08 JKJJJLJLJLJLJLJLJLJLJJJJJJKLKJJJJKJ
09 JKJJJLLLJLJJJLJLJLJLLJJJJLLKLLJJJKJ
10 JKJJJLJLJLJLJLJJJLJLJJJJJJKLKJJJJKJ
11 JKJJJLJLJJLJJLJJJLJLLLJJJLJLJLJJJKJ
12 JKJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJKJ
13 JKJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJKJ
14 JKJJLJLJLJJJLJJLLJJLJLJLJLJJJJLLJKJ
15 JKJJJKLKJJJLJLJLJLJLJLJLJLJJJLJJJKJ
16 JKJJLLKLLJJLLLJLJLJLJLJLJLJJJJLJJKJ
17 JKJJJKLKJJJLJLJLJLJLJLJLJLJJJJJLJKJ
18 JKJJLJLJLJJLJLJLJLJJLJJLJLLLJLLJJKJ
19 JKJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJKJ
20 JKJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJKJ
21 JKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKKJ
22 JJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJJ
)", 0);
static_assert(crateSprite.covers(0, 23) && opaqueCount(crateSprite.picture, 0) == 790);

// The label that turns the left crate's lower word into a star and "PILLOWS".
constexpr auto pillowsLabel = render<50, 5>(R"(
00 JKJLJLJLJLLJJLJLJJLJJJLJJLJLJJLLJKJ
01 JKJJKLKJJLJLJLJLJJLJJLJLJLJLJLJJJKJ
02 JKJLLKLLJLLJJLJLJJLJJLJLJLLLJJLJJKJ
03 JKJJKLKJJLJJJLJLJJLJJLJLJLLLJJJLJKJ
04 JKJLJLJLJLJJJLJLLJLLJJLJJJLJJLLJJKJ
)", 0);
static_assert(pillowsLabel.covers(0, 5) && opaqueCount(pillowsLabel.picture, 0) == 175);

// The direction sign: a green oval (C face, D lines, F highlight) with "Forward" in E.
constexpr auto signForward = render<48, 28>(R"(
00 ..........CCCCDCCCCDCCCCCCCCDCCCCDCCCC..........
01 ......CCDCCCCDCCCCCDCCCCCCCCDCCCCCDCCCCDCC......
02 ....CCCCDCCCCDDDDDDDDDDDDDDDDDDDDDDCCCCDCCCC....
03 ...DCCCDDDDDDDDCCCDCCCCCCCCCCDCCCDDDDDDDDCCCD...
04 ..CDDDDDCCCCDCCCCCDCCCCCCCCCCDCCCCCDCCCCDDDDDC..
05 ..DDCCDCCCCCDCCCCCDCCCCCCCCCCDCCCCCDCCCCCDCCDD..
06 .CDCCCDCCCCCDCCCCCDCCCCCCCCCCDCCCCCDCCCCCDCCCDC.
07 .CDCCFDCCCCCDCCCCCDCCCCCCCCCCDCCCCCDCCCCCDCCCDC.
08 .CDCCFDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDCCCDC.
09 DDDDDDDCCCCDCCCCCCDCCCCCCCCCCDCCCCCCDCCCCDDDDDDD
10 CDCCCDCCCCCDCCCCCCDCCCCCCCCCCDCCCCCCDCCCCCDCCCDC
11 CDCCCDCCCCEEECCCCCDCCCCCCCCCCDCCCCCCECCCCCDCCCDC
12 CDCCCDCCCCEDCCCCCCDCCCCCCCCCCDCCCCCCECCCCCDCCCDC
13 DDDDDDDDDDEEDDEEEDEEEDEDEDEEEDEEEDEEEDDDDDDDDDDD
14 CDCCCDCCCCEDCCECECECCCEEECECEDECCCECECCCCCDCCCDC
15 CDCCCDCCCCEDCCEEECECCCEEECEEEDECCCEEECCCCCDCCCDC
16 CDCCCDCCCCCDCCCCCCDCCCCCCCCCCDCCCCCCDCCCCCDCCCDC
17 CDCCCDCCCCCDCCCCCCDCCCCCCCCCCDCCCCCCDCCCCCDCCCDC
18 DDDDDDDCCCCDCCCCCCDCCCCCCCCCCDCCCCCCDCCCCDDDDDDD
19 .CDCCCDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDDCCCDC.
20 .CDCCCDCCCCCDCCCCCDCCCCCCCCCCDCCCCCDCCCCCDCCCDC.
21 .CCDCCDCCCCCDCCCCCDCCCCCCCCCCDCCCCCDCCCCCDCCDCC.
22 ..CDCCCDCCCCDCCCCCDCCCCCCCCCCDCCCCCDCCCCDCCCDC..
23 ..CDCCCDCCCCDCCCCCDCCCCCCCCCCDCCCCCDCCCCDCCCDC..
24 ...DDDDDDCCCDCCCCCDCCCCCCCCCCDCCCCCDCCCDDDDDD...
25 ....DCCCDDDDDDDCCCDCCCCCCCCCCDCCCDDDDDDDCCCD....
26 ......CCCDCCCDCDDDDDDDDDDDDDDDDDDCDCCCDCCC......
27 ..........CCCDCCCCCDCCCCCCCCDCCCCCDCCC..........
)", 0);
static_assert(signForward.covers(0, 28) && opaqueCount(signForward.picture, 0) == 1224);

// The same sign with "Reverse" in rows 11..15.
constexpr auto signReverse = overlayRows(signForward.picture, R"(
11 CDCCCDCCCCEECCCCCCDCCCCCCCCCCDCCCCCCDCCCCCDCCCDC
12 CDCCCDCCCCEDECCCCCDCCCCCCCCCCDCCCCCCDCCCCCDCCCDC
13 DDDDDDDDDDEECDEEEDEDEDEEEDEEEDEEEDEEEDDDDDDDDDDD
14 CDCCCDCCCCEDECEECCECECEECCECCDEEECEEDCCCCCDCCCDC
15 CDCCCDCCCCEDECEEECDECCEEECECCDEEECEEECCCCCDCCCDC
)", 0);
// clang-format on
static_assert(signReverse.covers(11, 5) && opaqueCount(signReverse.picture, 0) == 1224);

constexpr bool sameMaskDiffering(const SignPicture& a, const SignPicture& b, int differing) {
    int n = 0;
    for (int i = 0; i < 48 * 28; ++i) {
        if ((a.pixels[i] == 0) != (b.pixels[i] == 0)) return false;
        n += a.pixels[i] != b.pixels[i] ? 1 : 0;
    }
    return n == differing;
}
static_assert(sameMaskDiffering(signForward.picture, signReverse.picture, 24));

// The stored colours, red, green, blue.
constexpr ScenePaletteTable storedColours = {
    0,  0,  0,  // 0  belt body
    21, 15, 7,  // 1  belt surface, dark stripe (rotated)
    58, 42, 15, // 2  belt surface (rotated)
    58, 42, 15, // 3  belt surface (rotated)
    34, 0,  0,  // 4  wheel rim, upper left
    39, 10, 10, // 5  wheel hub (rotated)
    35, 8,  8,  // 6  wheel hub (rotated)
    25, 5,  5,  // 7  wheel hub (rotated)
    25, 3,  3,  // 8  wheel hub (rotated)
    63, 0,  0,  // 9  wheel rim, lower right
    30, 11, 0,  // 10 only from the sign's flicker
    58, 40, 10, // 11 ramp line
    0,  34, 0,  // 12 sign face
    0,  38, 0,  // 13 sign face lines
    0,  56, 0,  // 14 sign lettering
    32, 63, 32, // 15 sign highlight
    48, 48, 48, // 16 anvil (light), floor edge
    35, 35, 35, // 17 anvil (dark)
    16, 12, 6,  // 18 crate inside
    23, 16, 8,  // 19 crate body
    39, 24, 14, // 20 crate rim and frame
    11, 11, 11, // 21 crate lettering
    21, 0,  0,  // 22 wall brick
    31, 31, 31, // 23 wall mortar
    18, 0,  0,  // 24 wall brick, dark mark
    34, 0,  0,  // 25 wall brick, light mark
    20, 20, 20, // 26 floor
    60, 0,  60, // 27 logo
};

// ---------------------------------------------------------------- drawing helpers

inline uint16_t offsetOf(uint32_t x, uint32_t y) { return static_cast<uint16_t>(y * 320u + x); }

// A sprite with its top-left pixel at (x, y); stored 0s are not drawn.
template <int W, int H>
void drawSprite(const StoredPicture<W, H>& sprite, uint16_t x, uint16_t y) {
    for (int r = 0; r < H; ++r) {
        for (int c = 0; c < W; ++c) {
            const uint8_t v = sprite.at(r, c);
            if (v != 0)
                pixelAt(offsetOf(x + static_cast<uint32_t>(c), y + static_cast<uint32_t>(r))) = v;
        }
    }
}

// A belt piece goes one pixel right of and one below the given point.  Reversing swaps the
// surface colours 1 and 2 and the hub colours 6 and 8, so that the rotation runs the other
// way on that belt.
template <int W>
void drawBeltPiece(const StoredPicture<W, 7>& piece, uint16_t x, uint16_t y, bool reversed) {
    for (int j = 1; j <= 7; ++j) {
        for (int i = 1; i <= W; ++i) {
            uint8_t v = piece.at(j - 1, i - 1);
            if (reversed) {
                if (v == 1) v = 2;
                else if (v == 2) v = 1;
                else if (v == 6) v = 8;
                else if (v == 8) v = 6;
            }
            if (v != beltTransparent)
                pixelAt(offsetOf(x + static_cast<uint32_t>(i), y + static_cast<uint32_t>(j))) = v;
        }
    }
}

int16_t nearest(Real48 v) { return static_cast<int16_t>(roundToInteger(v)); }

} // namespace

constexpr StoredPicture<12, 12> WallTile = wallTile.picture;
constexpr StoredPicture<7, 7> BeltLeftEnd = beltLeftEnd.picture;
constexpr StoredPicture<6, 7> BeltMiddle = beltMiddle.picture;
constexpr StoredPicture<7, 7> BeltRightEnd = beltRightEnd.picture;
constexpr StoredPicture<50, 23> CrateSprite = crateSprite.picture;
constexpr StoredPicture<50, 5> PillowsLabel = pillowsLabel.picture;
constexpr SignPicture SignForward = signForward.picture;
constexpr SignPicture SignReverse = signReverse.picture;
constexpr StoredPicture<6, 4> AnvilSprite = anvilSprite.picture;

ScenePaletteTable storedScenePalette() { return storedColours; }

void fillWall() {
    for (uint32_t x = 0; x <= 319; ++x) {
        for (uint32_t y = 0; y <= 199; ++y)
            pixelAt(offsetOf(x, y)) =
                WallTile.at(static_cast<int>(y % 12), static_cast<int>(x % 12));
    }
}

void drawLogo(uint16_t base) {
    for (uint16_t n : LogoPixels) pixelAt(static_cast<uint32_t>(base) + n) = colour::logo;
}

void drawBelt(uint16_t x, uint16_t y, uint16_t middles, bool reversed) {
    drawBeltPiece(BeltLeftEnd, x, y, reversed);
    x = static_cast<uint16_t>(x + 7);
    while (middles > 0) {
        drawBeltPiece(BeltMiddle, x, y, reversed);
        x = static_cast<uint16_t>(x + 6);
        --middles;
    }
    drawBeltPiece(BeltRightEnd, x, y, reversed);
}

void plotPixel(uint16_t x, uint16_t y, uint8_t colour) { pixelAt(offsetOf(x, y)) = colour; }

void drawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour) {
    auto plot = [colour](int x, int y) {
        plotPixel(static_cast<uint16_t>(x), static_cast<uint16_t>(y), colour);
    };
    if (x1 == x2) {
        if (y1 <= y2)
            for (int y = y1; y <= y2; ++y) plot(x1, y);
        if (y1 >= y2)
            for (int y = y1; y >= y2; --y) plot(x1, y);
        return;
    }
    if (y1 == y2) {
        if (x1 <= x2)
            for (int x = x1; x <= x2; ++x) plot(x, y1);
        if (x1 >= x2)
            for (int x = x1; x >= x2; --x) plot(x, y1);
        return;
    }
    // The differences are 16-bit integer expressions, converted exactly.
    const Real48 m = Real48::fromInt(static_cast<int16_t>(y2 - y1)) /
                     Real48::fromInt(static_cast<int16_t>(x2 - x1));
    const Real48 b = Real48::fromInt(y1) - Real48::fromInt(x1) * m;
    auto columnAt = [&](int y) { return nearest((Real48::fromInt(y) - b) / m); };
    auto rowAt = [&](int x) { return nearest(Real48::fromInt(x) * m + b); };
    // One pixel per row and one per column, so that no line has gaps.
    if (y1 <= y2)
        for (int y = y1; y <= y2; ++y) plot(columnAt(y), y);
    if (x1 <= x2)
        for (int x = x1; x <= x2; ++x) plot(x, rowAt(x));
    if (y1 >= y2)
        for (int y = y1; y >= y2; --y) plot(columnAt(y), y);
    if (x1 >= x2)
        for (int x = x1; x >= x2; --x) plot(x, rowAt(x));
}

void drawCrate(uint16_t x, uint16_t y) { drawSprite(CrateSprite, x, y); }
void drawCrateLabel(uint16_t x, uint16_t y) { drawSprite(PillowsLabel, x, y); }
void drawSign(const SignPicture& sign) { drawSprite(sign, 201, 161); }
void drawAnvil(uint16_t x, uint16_t y) { drawSprite(AnvilSprite, x, y); }

void restoreWall(uint16_t x, uint16_t y) {
    for (uint32_t r = 0; r <= 3; ++r) {
        for (uint32_t c = 0; c <= 5; ++c) {
            const auto row = static_cast<uint16_t>(y + r);
            const auto column = static_cast<uint16_t>(x + c);
            pixelAt(offsetOf(column, row)) = WallTile.at(row % 12, column % 12);
        }
    }
    // An anvil inside the right crate: the crate goes back over the wall just painted.
    if (y > 174) drawCrate(131, 176);
}

void drawFactoryPicture() {
    setVideoMode(modeVga);
    for (int i = 0; i < scenePaletteEntries; ++i) {
        setDacEntry(static_cast<uint8_t>(i), ScenePalette[3 * i], ScenePalette[3 * i + 1],
                    ScenePalette[3 * i + 2]);
    }
    fillWall();
    drawLogo(20810);

    // The six belts; 5 and 6 share their rows, with the gap over the right crate between.
    drawBelt(12, 30, 9, false);
    drawBelt(55, 50, 6, true);
    drawBelt(120, 100, 21, true);
    drawBelt(90, 25, 30, false);
    drawBelt(156, 130, 22, true);
    drawBelt(13, 130, 19, false);

    drawLine(15, 65, 150, 85, colour::ramp);

    // The floor: its light edge on the right half of row 190 and the left half of 191, the
    // floor colour below it.
    for (uint32_t offset = 60960; offset <= 61279; ++offset) pixelAt(offset) = colour::anvilLight;
    for (uint32_t offset = 61280; offset <= 63999; ++offset) pixelAt(offset) = colour::floor;

    drawCrate(70, 176);
    drawCrateLabel(70, 190);
    drawCrate(131, 176);
}

} // namespace qx

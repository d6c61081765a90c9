// SPDX-License-Identifier: MIT
// The renderer against hand-made expectations of what a VGA shows.
#include "platform/render/font.h"
#include "platform/render/image_files.h"
#include "platform/render/renderer.h"
#include "platform/render/sharp_scale.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <unistd.h>
#include <vector>

namespace qx {
namespace {

using Rgb = std::array<uint8_t, 3>;

std::unique_ptr<VideoState> blankText(uint8_t attr = 0x07) {
    auto v = std::make_unique<VideoState>();
    v->mode = modeText;
    for (int i = 0; i < 2000; ++i) {
        v->text[2 * i] = ' ';
        v->text[2 * i + 1] = attr;
    }
    v->cursorFirst = 14; // hidden unless a test shows it
    v->cursorLast = 0;
    return v;
}

void putCell(VideoState& v, int col, int row, uint8_t ch, uint8_t attr) {
    v.text[(row * 80 + col) * 2] = ch;
    v.text[(row * 80 + col) * 2 + 1] = attr;
}

Rgb pixel(const RgbImage& img, int x, int y) {
    const uint8_t* p = img.rgb.data() + (size_t(y) * size_t(img.width) + size_t(x)) * 3;
    return {p[0], p[1], p[2]};
}

// How many dots of a cell (9x16) show the colour.
int dotsOf(const RgbImage& img, int col, int row, Rgb colour) {
    int n = 0;
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 9; ++x) n += pixel(img, col * 9 + x, row * 16 + y) == colour;
    }
    return n;
}

const Rgb black{0, 0, 0};
const Rgb grey{170, 170, 170};
const Rgb white{255, 255, 255};

TEST(TextMode, NinthColumnRepeatsOnlyLineDrawingCharacters) {
    auto v = blankText();
    putCell(*v, 0, 0, 219, 0x07);  // full block: C0h-DFh, fills all 9x16
    putCell(*v, 1, 0, 205, 0x07);  // double line: its lines run on into the 9th column
    putCell(*v, 2, 0, 'A', 0x07);  // a letter: 9th column blank
    putCell(*v, 3, 0, 0xB3, 0x07); // B3h is below C0h: the 9th column stays blank
    const RgbImage img = renderScreen(*v, BlinkPhase{});
    ASSERT_EQ(img.width, 720);
    ASSERT_EQ(img.height, 400);
    EXPECT_EQ(dotsOf(img, 0, 0, grey), 9 * 16);
    for (int y = 0; y < 16; ++y) {
        const bool line = VgaFont[205][y] != 0;
        EXPECT_EQ(pixel(img, 9 + 8, y), line ? grey : black) << "205, scan line " << y;
        EXPECT_EQ(pixel(img, 18 + 8, y), black) << "A, scan line " << y;
        EXPECT_EQ(pixel(img, 27 + 8, y), black) << "B3h, scan line " << y;
    }
    EXPECT_GT(dotsOf(img, 1, 0, grey), 0);
    // The glyph's own 8 columns come from the font, leftmost dot = bit 7.
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 8; ++x) {
            EXPECT_EQ(pixel(img, 18 + x, y), ((VgaFont['A'][y] >> (7 - x)) & 1) ? grey : black);
        }
    }
}

TEST(TextMode, BlinkPhaseHidesOnlyBlinkingForegrounds) {
    auto v = blankText();
    putCell(*v, 0, 0, 219, 0x84 | 0x10); // blinking red on blue
    putCell(*v, 1, 0, 219, 0x0E);        // steady yellow
    const RgbImage on = renderScreen(*v, BlinkPhase{true, true});
    const RgbImage off = renderScreen(*v, BlinkPhase{false, true});
    const Rgb red{170, 0, 0}, blue{0, 0, 170}, yellow{255, 255, 85};
    EXPECT_EQ(dotsOf(on, 0, 0, red), 144);
    EXPECT_EQ(dotsOf(off, 0, 0, blue), 144); // only the background is left
    EXPECT_EQ(dotsOf(on, 1, 0, yellow), 144);
    EXPECT_EQ(dotsOf(off, 1, 0, yellow), 144);
}

TEST(TextMode, BackgroundHasThreeBitsAndForegroundFour) {
    auto v = blankText();
    putCell(*v, 0, 0, ' ', 0xF0); // blink + background 7
    putCell(*v, 1, 0, 219, 0x0F);
    putCell(*v, 2, 0, 219, 0x06); // brown, the one colour with a half green
    const RgbImage img = renderScreen(*v, BlinkPhase{});
    EXPECT_EQ(dotsOf(img, 0, 0, grey), 144);
    EXPECT_EQ(dotsOf(img, 1, 0, white), 144);
    EXPECT_EQ(dotsOf(img, 2, 0, (Rgb{170, 85, 0})), 144);
}

TEST(TextMode, CursorFollowsItsShapeAndPhase) {
    struct Case {
        uint8_t first, last;
        bool phase;
        int lines; // scan lines drawn over the cell
    };
    const Case cases[] = {
        {6, 7, true, 2},   // the normal shape: an underline on lines 13-14 of the cell
        {14, 15, true, 2}, // a shape for the 16-line cell is taken as it is
        {0, 7, true, 16},  // the 8-line block is the whole cell
        {14, 0, true, 0},  // first below last: no cursor
        {6, 7, false, 0},  // the off half of its blink
        {13, 31, true, 3}, // lines past the cell end at its last line
    };
    for (const Case& c : cases) {
        auto v = blankText(0x1E); // yellow on blue: the cursor takes the foreground colour
        v->cursorColumn = 5;
        v->cursorRow = 3;
        v->cursorFirst = c.first;
        v->cursorLast = c.last;
        const RgbImage img = renderScreen(*v, BlinkPhase{true, c.phase});
        const Rgb yellow{255, 255, 85};
        EXPECT_EQ(dotsOf(img, 5, 3, yellow), c.lines * 9) << int(c.first) << "," << int(c.last);
        int top = 0, bottom = 0;
        if (c.phase) {
            EXPECT_EQ(cursorScanLines(c.first, c.last, top, bottom), c.lines > 0);
        } else {
            cursorScanLines(c.first, c.last, top, bottom);
        }
        if (c.lines > 0) {
            EXPECT_EQ(bottom - top + 1, c.lines);
            EXPECT_EQ(pixel(img, 5 * 9, 3 * 16 + top), yellow);
            EXPECT_EQ(pixel(img, 5 * 9 + 8, 3 * 16 + bottom), yellow);
        }
        EXPECT_EQ(dotsOf(img, 6, 3, yellow), 0);
    }
}

TEST(BlinkRates, CursorEvery8FramesCharactersEvery16) {
    EXPECT_EQ(blinkPhaseAt(0), (BlinkPhase{true, true}));
    EXPECT_EQ(blinkPhaseAt(vgaFrameNs(8) - 1), (BlinkPhase{true, true}));
    EXPECT_EQ(blinkPhaseAt(vgaFrameNs(8)), (BlinkPhase{true, false}));
    EXPECT_EQ(blinkPhaseAt(vgaFrameNs(16)), (BlinkPhase{false, true}));
    EXPECT_EQ(blinkPhaseAt(vgaFrameNs(24)), (BlinkPhase{false, false}));
    EXPECT_EQ(blinkPhaseAt(vgaFrameNs(32)), (BlinkPhase{true, true}));
}

TEST(VgaMode, PixelsFollowTheDacScaledTo8Bits) {
    EXPECT_EQ(dacTo8(63), 255);
    EXPECT_EQ(dacTo8(32), 130);
    EXPECT_EQ(dacTo8(0), 0);
    EXPECT_EQ(dacTo8(21), 85);
    EXPECT_EQ(dacTo8(42), 170);
    auto v = std::make_unique<VideoState>();
    v->mode = modeVga;
    v->dac[7 * 3] = 63;
    v->dac[7 * 3 + 1] = 32;
    v->dac[7 * 3 + 2] = 1;
    v->vga[0] = 7;
    v->vga[319] = 7;
    v->vga[199 * 320 + 5] = 7;
    v->vga[64000] = 7; // hidden offsets are never shown
    RgbImage img = renderScreen(*v, BlinkPhase{});
    ASSERT_EQ(img.width, 320);
    ASSERT_EQ(img.height, 200);
    const Rgb c{255, 130, 4};
    EXPECT_EQ(pixel(img, 0, 0), c);
    EXPECT_EQ(pixel(img, 319, 0), c);
    EXPECT_EQ(pixel(img, 5, 199), c);
    EXPECT_EQ(pixel(img, 1, 0), black);
    // Changing the register changes every pixel with that index.
    v->dac[7 * 3 + 1] = 0;
    img = renderScreen(*v, BlinkPhase{});
    EXPECT_EQ(pixel(img, 5, 199), (Rgb{255, 0, 4}));
}

TEST(SharpScale, WholeFactorsAreExactAndEdgesBlendOnly) {
    // 320 -> 640 is a pure doubling: no pixel is a blend.
    const std::vector<ScaleTap> doubled = sharpTaps(320, 640);
    for (size_t i = 0; i < doubled.size(); ++i) {
        EXPECT_EQ(doubled[i].a, i / 2);
        EXPECT_EQ(doubled[i].weight, 0);
    }
    // 320 -> 720: doubled then widened; a column is one source pixel or a blend of two
    // neighbours at an edge (one or two columns an edge), and the order is kept.
    const std::vector<ScaleTap> wide = sharpTaps(320, 720);
    int blended = 0;
    for (size_t i = 0; i < wide.size(); ++i) {
        if (wide[i].weight != 0 && wide[i].a != wide[i].b) ++blended;
        EXPECT_LE(wide[i].b - wide[i].a, 1);
        if (i > 0) {
            EXPECT_GE(wide[i].a, wide[i - 1].a);
        }
    }
    EXPECT_GT(blended, 0);
    EXPECT_LE(blended, 2 * 319);
    EXPECT_EQ(wide.front().a, 0);
    EXPECT_EQ(wide.back().b, 319);
}

TEST(SharpScale, FourByThreeBoxIsCentredWithBars) {
    const Rect wide = fitFourByThree(1920, 1080);
    EXPECT_EQ(wide.w, 1440);
    EXPECT_EQ(wide.h, 1080);
    EXPECT_EQ(wide.x, 240);
    const Rect tall = fitFourByThree(800, 1000);
    EXPECT_EQ(tall.w, 800);
    EXPECT_EQ(tall.h, 600);
    EXPECT_EQ(tall.y, 200);
}

TEST(SharpScale, PixelLookUsesWholeMultiplesOfTheRowsWhereTheyFit) {
    struct Case {
        int srcW, srcH, width, height;
        Rect want;
    };
    const Case cases[] = {
        {720, 400, 960, 720, {213, 160, 533, 400}},    // text: once
        {720, 400, 1920, 1080, {426, 140, 1067, 800}}, // twice
        {320, 200, 960, 720, {80, 60, 800, 600}},      // mode 13h: three times
        {320, 200, 1920, 1080, {293, 40, 1333, 1000}}, // five times
        {720, 400, 640, 380, {66, 0, 507, 380}},       // not even once: 4:3 as for sharp
        {320, 200, 240, 1000, {0, 410, 240, 180}},     // too narrow for 4:3 at 200 rows
    };
    for (const Case& c : cases) {
        const Rect r = pictureRect(ScaleStyle::pixel, c.srcW, c.srcH, c.width, c.height);
        EXPECT_EQ((std::array{r.x, r.y, r.w, r.h}),
                  (std::array{c.want.x, c.want.y, c.want.w, c.want.h}))
            << c.srcW << "x" << c.srcH << " in " << c.width << "x" << c.height;
    }
    // Nearest taps never blend, and at a whole multiple repeat each pixel that many times.
    const auto taps = nearestTaps(200, 600);
    for (int i = 0; i < 600; ++i) {
        EXPECT_EQ(taps[size_t(i)].weight, 0);
        EXPECT_EQ(taps[size_t(i)].a, i / 3);
    }
}

TEST(SharpScale, ScanLinesDarkenRowEdgesOnlyWhereRowsAreThickEnough) {
    const auto shades = scanLineShades(200, 600); // three rows a source row
    for (int row = 0; row < 200; ++row) {
        const uint16_t top = shades[size_t(3 * row)], mid = shades[size_t(3 * row + 1)];
        EXPECT_EQ(mid, 256) << row;
        EXPECT_LT(top, 256) << row;
        EXPECT_GE(top, 144) << row;
        EXPECT_NEAR(shades[size_t(3 * row + 2)], top, 1) << row; // the same distance below
    }
    const auto thin = scanLineShades(400, 560); // 1.4 rows a source row: no lines
    EXPECT_EQ(thin, std::vector<uint16_t>(560, 256));
    // The look costs nothing in the picture's middle rows: they are the sharp scaling's.
    std::vector<uint8_t> src(4 * 2 * 3, 200);
    SharpScaler sharp, crt;
    sharp.setup(4, 2, 8, 6);
    crt.setup(4, 2, 8, 6, ScaleStyle::crt);
    std::vector<uint8_t> a(8 * 6 * 3), b(8 * 6 * 3);
    auto into = [](std::vector<uint8_t>& out) {
        return [&out](int x, int y, uint8_t r, uint8_t g, uint8_t bl) {
            uint8_t* p = out.data() + (size_t(y) * 8 + size_t(x)) * 3;
            p[0] = r;
            p[1] = g;
            p[2] = bl;
        };
    };
    sharp.scaleRows(src.data(), 0, 6, into(a));
    crt.scaleRows(src.data(), 0, 6, into(b));
    EXPECT_EQ(b[(1 * 8) * 3], a[(1 * 8) * 3]); // a middle row
    EXPECT_LT(b[(0 * 8) * 3], a[(0 * 8) * 3]); // an edge row, darker
}

TEST(VideoFrame, ModeThirteenFillsTheTextFrame) {
    auto v = std::make_unique<VideoState>();
    v->mode = modeVga;
    v->dac[3 * 1] = 63;
    for (int x = 0; x < 160; ++x) {
        for (int y = 0; y < 200; ++y) v->vga[y * 320 + x] = 1; // left half red
    }
    const RgbImage f = renderVideoFrame(*v, BlinkPhase{});
    ASSERT_EQ(f.width, 720);
    ASSERT_EQ(f.height, 400);
    EXPECT_EQ(pixel(f, 0, 0), (Rgb{255, 0, 0}));
    EXPECT_EQ(pixel(f, 355, 399), (Rgb{255, 0, 0}));
    EXPECT_EQ(pixel(f, 365, 0), black);
    EXPECT_EQ(pixel(f, 719, 399), black);
    // The seam is at most two blended columns.
    int mixed = 0;
    for (int x = 350; x < 370; ++x) mixed += pixel(f, x, 10)[0] != 0 && pixel(f, x, 10)[0] != 255;
    EXPECT_LE(mixed, 2);
}

TEST(Files, PngAndY4mHaveTheirHeadersAndSizes) {
    const auto dir =
        std::filesystem::temp_directory_path() / ("qx_render_test_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    auto v = blankText();
    putCell(*v, 0, 0, 'Q', 0x0F);
    const RgbImage img = renderScreen(*v, BlinkPhase{});
    const auto png = dir / "screen.png";
    ASSERT_TRUE(writePng(png.string(), img));
    std::FILE* f = std::fopen(png.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    uint8_t head[24];
    ASSERT_EQ(std::fread(head, 1, 24, f), 24u);
    std::fclose(f);
    EXPECT_EQ(head[1], 'P');
    EXPECT_EQ((head[16] << 24 | head[17] << 16 | head[18] << 8 | head[19]), 720); // IHDR width
    EXPECT_EQ((head[20] << 24 | head[21] << 16 | head[22] << 8 | head[23]), 400);
    EXPECT_FALSE(writePng((dir / "no" / "such" / "dir.png").string(), img));

    const auto y4m = dir / "show.y4m";
    Y4mWriter w;
    ASSERT_TRUE(w.open(y4m.string()));
    ASSERT_TRUE(w.writeFrame(img));
    ASSERT_TRUE(w.writeFrame(img));
    auto small = std::make_unique<VideoState>();
    small->mode = modeVga;
    EXPECT_FALSE(w.writeFrame(renderScreen(*small, BlinkPhase{}))); // 320x200: not a video frame
    EXPECT_FALSE(w.close());                                        // and the failure is reported
    std::FILE* y = std::fopen(y4m.c_str(), "rb");
    ASSERT_NE(y, nullptr);
    char header[128] = {};
    ASSERT_NE(std::fgets(header, sizeof header, y), nullptr);
    std::fclose(y);
    EXPECT_STREQ(header, "YUV4MPEG2 W720 H400 F70:1 Ip A20:27 C420jpeg XYSCSS=420JPEG\n");
    const size_t frameBytes = 6 + 720 * 400 * 3 / 2;
    EXPECT_EQ(std::filesystem::file_size(y4m), std::strlen(header) + 2 * frameBytes);
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace qx

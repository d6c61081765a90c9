// SPDX-License-Identifier: MIT
// The escape-sequence writer, checked through a small terminal model that interprets what
// it writes: the cells a terminal would show must be the cells the PC shows.
#include "platform/terminal/ansi_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <tuple>
#include <vector>

namespace {

using qx::AnsiScreen;
using qx::BlinkPhase;
using qx::ColourLevel;
using qx::Rect;
using qx::VideoState;

constexpr uint32_t testColours[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                      0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                      0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// Code page 437 stand-in: ASCII as itself, 219 the full block, 1 the smiling face.
const uint32_t* unicodeTable() {
    static uint32_t t[256];
    for (int i = 0; i < 256; ++i) t[i] = i >= 32 && i < 127 ? uint32_t(i) : 0x2500u + uint32_t(i);
    t[0] = 0;
    t[1] = 0x263A;
    t[219] = 0x2588;
    return t;
}

// The 16 ANSI colours as the Linux console shows them (red is 1, blue 4, ...): the VGA's
// text colours, in ANSI's order.
constexpr uint32_t consolePalette[16] = {0x000000, 0xAA0000, 0x00AA00, 0xAA5500, 0x0000AA, 0xAA00AA,
                                         0x00AAAA, 0xAAAAAA, 0x555555, 0xFF5555, 0x55FF55, 0xFFFF55,
                                         0x5555FF, 0xFF55FF, 0x55FFFF, 0xFFFFFF};

// What a terminal does with the writer's output: cursor moves, clears, colours of the one
// level it expects (any other form fails), underline and UTF-8 text; line wrap is off.
struct TerminalModel {
    struct Cell {
        uint32_t glyph = ' ';
        uint32_t fg = 0xC0C0C0, bg = 0x101010; // the terminal's own defaults
        bool underline = false;
    };
    int columns, rows;
    std::vector<Cell> cells;
    int x = 0, y = 0;
    uint32_t fg = 0xC0C0C0, bg = 0x101010;
    bool underline = false;

    ColourLevel level;

    TerminalModel(int c, int r, ColourLevel l = ColourLevel::direct)
        : columns(c), rows(r), cells(size_t(c * r)), level(l) {}
    Cell& at(int cx, int cy) { return cells[size_t(cy * columns + cx)]; }

    void apply(const std::string& s) {
        size_t i = 0;
        while (i < s.size()) {
            const uint8_t b = uint8_t(s[i]);
            if (b == 0x1B) {
                ASSERT_LT(i + 1, s.size());
                ASSERT_EQ(s[i + 1], '[') << "only CSI sequences are expected";
                size_t j = i + 2;
                std::string params;
                while (j < s.size() && !(s[j] >= 0x40 && s[j] <= 0x7E)) params += s[j++];
                ASSERT_LT(j, s.size());
                csi(params, s[j]);
                i = j + 1;
                continue;
            }
            ASSERT_GE(b, 0x20) << "control byte in output at " << i;
            uint32_t c = b;
            int extra = 0;
            if (b >= 0xF0) c = b & 7, extra = 3;
            else if (b >= 0xE0) c = b & 15, extra = 2;
            else if (b >= 0xC0) c = b & 31, extra = 1;
            for (int k = 0; k < extra; ++k) c = (c << 6) | (uint8_t(s[i + 1 + size_t(k)]) & 63);
            i += size_t(extra) + 1;
            ASSERT_TRUE(x < columns && y < rows);
            at(x, y) = {c, fg, bg, underline};
            if (x < columns - 1) ++x;
        }
    }

    void csi(const std::string& params, char final) {
        std::vector<int> p;
        if (!params.empty() && params[0] == '?') return; // private modes
        int v = 0;
        bool any = false;
        for (char c : params) {
            if (c == ';') p.push_back(any ? v : 0), v = 0, any = false;
            else v = v * 10 + (c - '0'), any = true;
        }
        p.push_back(any ? v : 0);
        if (final == 'H') {
            y = std::max(p[0], 1) - 1;
            x = p.size() > 1 ? std::max(p[1], 1) - 1 : 0;
        } else if (final == 'J') {
            ASSERT_EQ(p[0], 2);
            for (Cell& c : cells) c = Cell{' ', fg, bg, false};
        } else if (final == 'm') {
            for (size_t k = 0; k < p.size(); ++k) {
                if (p[k] == 0) fg = 0xC0C0C0, bg = 0x101010, underline = false;
                else if (p[k] == 4) underline = true;
                else if (p[k] == 24) underline = false;
                else if ((p[k] == 38 || p[k] == 48) && level == ColourLevel::direct) {
                    ASSERT_EQ(p.at(k + 1), 2);
                    const uint32_t rgb =
                        uint32_t(p.at(k + 2) << 16 | p.at(k + 3) << 8 | p.at(k + 4));
                    (p[k] == 38 ? fg : bg) = rgb;
                    k += 4;
                } else if ((p[k] == 38 || p[k] == 48) && level == ColourLevel::palette256) {
                    ASSERT_EQ(p.at(k + 1), 5);
                    ASSERT_GE(p.at(k + 2), 16) << "the terminal's own 16 colours are not used";
                    ASSERT_LE(p.at(k + 2), 255);
                    (p[k] == 38 ? fg : bg) = qx::xterm256Rgb(p[k + 2]);
                    k += 2;
                } else if (level == ColourLevel::ansi16 && p[k] >= 30 && p[k] <= 37) {
                    fg = consolePalette[p[k] - 30];
                } else if (level == ColourLevel::ansi16 && p[k] >= 90 && p[k] <= 97) {
                    fg = consolePalette[p[k] - 90 + 8];
                } else if (level == ColourLevel::ansi16 && p[k] >= 40 && p[k] <= 47) {
                    bg = consolePalette[p[k] - 40];
                } else if (level == ColourLevel::ansi16 && p[k] >= 100 && p[k] <= 107) {
                    bg = consolePalette[p[k] - 100 + 8];
                } else {
                    FAIL() << "unexpected SGR " << p[k];
                }
            }
        } else {
            FAIL() << "unexpected CSI final " << final;
        }
    }
};

std::unique_ptr<VideoState> blankText() {
    auto v = std::make_unique<VideoState>();
    for (int i = 0; i < 2000; ++i) v->text[i * 2] = ' ', v->text[i * 2 + 1] = 0x07;
    return v;
}

void put(VideoState& v, int x, int y, const char* s, uint8_t attr) {
    for (; *s != 0; ++s, ++x)
        v.text[(y * 80 + x) * 2] = uint8_t(*s), v.text[(y * 80 + x) * 2 + 1] = attr;
}

uint32_t distance(uint32_t a, uint32_t b) {
    const int d[3] = {int(a >> 16) - int(b >> 16), int((a >> 8) & 255) - int((b >> 8) & 255),
                      int(a & 255) - int(b & 255)};
    return uint32_t(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
}

// The colour a terminal of `level` shows for 0xRRGGBB, found the plain way: the nearest of
// all its colours, the first at a tie.
uint32_t shownAs(ColourLevel level, uint32_t rgb) {
    uint32_t best = 0;
    uint32_t bestDistance = ~0u;
    auto consider = [&](uint32_t candidate) {
        if (distance(rgb, candidate) < bestDistance) {
            best = candidate;
            bestDistance = distance(rgb, candidate);
        }
    };
    switch (level) {
    case ColourLevel::direct: return rgb;
    case ColourLevel::palette256:
        for (int i = 16; i < 256; ++i) consider(qx::xterm256Rgb(i));
        return best;
    case ColourLevel::ansi16:
        for (uint32_t c : testColours) consider(c);
        return best;
    case ColourLevel::none: break;
    }
    return 0;
}

// The cell the terminal should show for page cell (x, y), ignoring the cursor.
void expectPageCell(TerminalModel& t, int left, int top, const VideoState& v, int x, int y,
                    bool charactersOn) {
    const uint8_t ch = v.text[(y * 80 + x) * 2], attr = v.text[(y * 80 + x) * 2 + 1];
    const TerminalModel::Cell& c = t.at(left + x, top + y);
    uint32_t glyph = unicodeTable()[ch];
    if (glyph < 32) glyph = ' ';
    if ((attr & 0x80) && !charactersOn) glyph = ' ';
    ASSERT_EQ(c.glyph, glyph) << "cell " << x << "," << y;
    if (t.level == ColourLevel::none) return; // the model fails on any colour
    ASSERT_EQ(c.bg, shownAs(t.level, testColours[(attr >> 4) & 7])) << "cell " << x << "," << y;
    if (glyph != ' ') {
        ASSERT_EQ(c.fg, shownAs(t.level, testColours[attr & 15])) << "cell " << x << "," << y;
    }
}

constexpr ColourLevel allLevels[] = {ColourLevel::direct, ColourLevel::palette256,
                                     ColourLevel::ansi16, ColourLevel::none};

TEST(TerminalScreen, TextPageLandsCentredAndDiffsStayExact) {
    // Random pages one after another, each drawn over the last: the terminal must always
    // show exactly the page, whatever the diff left out.
    // At every colour level: the 16 ANSI colours must be the VGA's exactly, and without
    // colour the text must still land where it belongs.
    std::mt19937 rng(7);
    for (ColourLevel level : allLevels)
        for (auto [cols, rows] : {std::pair{80, 25}, std::pair{100, 40}}) {
            SCOPED_TRACE(int(level));
            AnsiScreen screen(unicodeTable(), testColours, level);
            screen.setSize(cols, rows);
            TerminalModel term(cols, rows, level);
            auto v = blankText();
            v->cursorFirst = 14, v->cursorLast = 0; // hidden
            for (int round = 0; round < 12; ++round) {
                const int changes = round == 0 ? 2000 : int(rng() % 200);
                for (int k = 0; k < changes; ++k) {
                    const int cell = int(rng() % 2000);
                    v->text[cell * 2] = uint8_t(rng() % 4 == 0 ? ' ' : rng());
                    v->text[cell * 2 + 1] = uint8_t(rng());
                }
                const BlinkPhase phase{.characters = round % 3 != 0, .cursor = true};
                std::string out;
                screen.render(*v, phase, out);
                term.apply(out);
                const int left = (cols - 80) / 2, top = (rows - 25) / 2;
                for (int y = 0; y < 25; ++y)
                    for (int x = 0; x < 80; ++x)
                        expectPageCell(term, left, top, *v, x, y, phase.characters);
                // Outside the page: black.
                for (int y = 0; y < rows; ++y)
                    for (int x = 0; x < cols; ++x)
                        if (level != ColourLevel::none &&
                            (x < left || x >= left + 80 || y < top || y >= top + 25)) {
                            ASSERT_EQ(term.at(x, y).bg, 0u) << x << "," << y;
                        }
            }
        }
}

TEST(TerminalScreen, WritesNothingWhenNothingChangesAndLittleForOneCell) {
    AnsiScreen screen(unicodeTable(), testColours);
    screen.setSize(80, 25);
    auto v = blankText();
    put(*v, 0, 0, "C:\\QX>qx-ends", 0x07);
    std::string out;
    screen.render(*v, {}, out);
    EXPECT_EQ(out.rfind("\x1b[0m\x1b[2J", 0), 0u) << "a first frame clears the screen";
    EXPECT_NE(out.find("38;2;170;170;170"), std::string::npos);
    out.clear();
    screen.render(*v, {}, out);
    EXPECT_EQ(out, "");

    put(*v, 40, 12, "X", 0x1E);
    out.clear();
    screen.render(*v, {}, out);
    EXPECT_EQ(out, "\x1b[13;41H\x1b[38;2;255;255;85;48;2;0;0;170mX");
    // Neighbouring changes in one row share the cursor move.
    put(*v, 10, 3, "ab", 0x1E);
    out.clear();
    screen.render(*v, {}, out);
    EXPECT_EQ(out, "\x1b[4;11Hab");
    // Two changes with an unchanged space between: the space is written again rather than
    // jumped over, as that is shorter.
    put(*v, 0, 5, "x y", 0x07);
    out.clear();
    screen.render(*v, {}, out);
    put(*v, 0, 5, "X Y", 0x07);
    out.clear();
    screen.render(*v, {}, out);
    EXPECT_EQ(out, "\x1b[6;1HX Y");
}

TEST(TerminalScreen, BlinkAndCursorFollowThePhase) {
    AnsiScreen screen(unicodeTable(), testColours);
    screen.setSize(80, 25);
    TerminalModel term(80, 25);
    auto v = blankText();
    put(*v, 0, 0, "B", 0x8F); // blinking bright white
    put(*v, 5, 1, "k", 0x07);
    v->cursorColumn = 5, v->cursorRow = 1, v->cursorFirst = 6, v->cursorLast = 7;

    struct Step {
        BlinkPhase phase;
        uint32_t blinkGlyph;
        bool cursorUnderline;
    };
    bool first = true;
    for (const Step& s : {Step{{.characters = true, .cursor = true}, 'B', true},
                          Step{{.characters = true, .cursor = false}, 'B', false},
                          Step{{.characters = false, .cursor = true}, ' ', true},
                          Step{{.characters = false, .cursor = false}, ' ', false}}) {
        std::string out;
        screen.render(*v, s.phase, out);
        term.apply(out);
        EXPECT_EQ(term.at(0, 0).glyph, s.blinkGlyph);
        EXPECT_EQ(term.at(0, 0).bg, 0u);
        EXPECT_EQ(term.at(5, 1).glyph, uint32_t('k')) << "the character stays under the cursor";
        EXPECT_EQ(term.at(5, 1).underline, s.cursorUnderline);
        // Only the two blinking cells are touched, so a blinking cursor costs a few bytes.
        if (!first) {
            EXPECT_LT(out.size(), 80u);
        }
        first = false;
    }
    // Hidden shape: no cursor in either phase.  A tall shape fills the cell.
    v->cursorFirst = 14, v->cursorLast = 0;
    std::string out;
    screen.render(*v, {}, out);
    term.apply(out);
    EXPECT_FALSE(term.at(5, 1).underline);
    v->cursorFirst = 0, v->cursorLast = 7;
    out.clear();
    screen.render(*v, {}, out);
    term.apply(out);
    EXPECT_EQ(term.at(5, 1).bg, testColours[7]);
}

TEST(TerminalScreen, NextBlinkChangeIsWhereThePhaseFirstDiffers) {
    // Frames of 70 Hz: the cursor toggles every 8 frames, so a change every 8 frames.
    const auto frameStart = [](int64_t f) { return (f * 1'000'000'000 + 69) / 70; };
    for (int64_t from : {int64_t(0), frameStart(8) - 1, frameStart(8), frameStart(13) + 5,
                         frameStart(8 * 1000 + 3)}) {
        const int64_t next = qx::nextBlinkChangeNs(from);
        EXPECT_GT(next, from);
        EXPECT_EQ(next, frameStart((qx::vgaFrameAt(from) / 8 + 1) * 8)) << from;
        EXPECT_NE(qx::blinkPhaseAt(next), qx::blinkPhaseAt(next - 1)) << from;
        EXPECT_EQ(qx::blinkPhaseAt(from), qx::blinkPhaseAt(next - 1)) << from;
    }
}

TEST(TerminalScreen, TooSmallTerminalGetsAMessageAndResizeRedraws) {
    AnsiScreen screen(unicodeTable(), testColours);
    auto v = blankText();
    put(*v, 0, 0, "HELLO", 0x07);
    for (auto [cols, rows] : {std::pair{79, 25}, std::pair{80, 24}, std::pair{30, 10}}) {
        screen.setSize(cols, rows);
        EXPECT_TRUE(screen.tooSmall());
        TerminalModel term(cols, rows);
        std::string out;
        screen.render(*v, {}, out);
        term.apply(out);
        std::string shown;
        for (auto& c : term.cells) shown += c.glyph < 128 ? char(c.glyph) : '?';
        EXPECT_EQ(shown.find("HELLO"), std::string::npos);
        EXPECT_NE(shown.find("80x25"), std::string::npos) << cols << "x" << rows;
    }
    screen.setSize(80, 25);
    EXPECT_FALSE(screen.tooSmall());
    TerminalModel term(80, 25);
    std::string out;
    screen.render(*v, {}, out);
    term.apply(out);
    EXPECT_EQ(term.at(0, 0).glyph, uint32_t('H'));
    EXPECT_EQ(term.at(4, 0).glyph, uint32_t('O'));
}

TEST(TerminalScreen, PictureFillsTheLargest4by3AreaThatFits) {
    struct Case {
        int cols, rows;
        Rect area;
    };
    for (const Case& c : {Case{80, 25, {6, 0, 67, 25}}, Case{100, 40, {0, 1, 99, 37}},
                          Case{200, 50, {33, 0, 133, 50}}, Case{320, 100, {26, 0, 267, 100}}}) {
        const Rect a = AnsiScreen::pictureArea(c.cols, c.rows);
        EXPECT_EQ(a.x, c.area.x) << c.cols << "x" << c.rows;
        EXPECT_EQ(a.y, c.area.y) << c.cols << "x" << c.rows;
        EXPECT_EQ(a.w, c.area.w) << c.cols << "x" << c.rows;
        EXPECT_EQ(a.h, c.area.h) << c.cols << "x" << c.rows;
    }
}

TEST(TerminalScreen, PictureCellsAverageThePixelsTheyCover) {
    auto v = std::make_unique<VideoState>();
    v->mode = qx::modeVga;
    // Index 1: red (63, 0, 0), index 2: blue (0, 0, 42); 6-bit components shown as 8 bits.
    v->dac[3] = 63;
    v->dac[8] = 42;
    // Left half red, right half blue; the bottom 100 rows a fine checkerboard of the two.
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x)
            v->vga[y * 320 + x] = y < 100 ? (x < 160 ? 1 : 2) : ((x + y) % 2 ? 1 : 2);
    // Bytes beyond the visible 64,000 never show.
    std::memset(v->vga + 64000, 1, 1536);

    AnsiScreen screen(unicodeTable(), testColours);
    screen.setSize(100, 40);
    TerminalModel term(100, 40);
    std::string out;
    screen.render(*v, {}, out);
    term.apply(out);
    const Rect a = AnsiScreen::pictureArea(100, 40);
    auto upper = [&](int cx, int cy) {
        const auto& c = term.at(a.x + cx, a.y + cy);
        return c.glyph == ' ' ? c.bg : c.fg;
    };
    auto lower = [&](int cx, int cy) { return term.at(a.x + cx, a.y + cy).bg; };
    EXPECT_EQ(upper(0, 0), 0xFF0000u);
    EXPECT_EQ(lower(0, 0), 0xFF0000u);
    EXPECT_EQ(term.at(a.x, a.y).glyph, uint32_t(' ')) << "one colour: a plain cell";
    EXPECT_EQ(upper(a.w - 1, 0), 0x0000AAu);
    // The checkerboard cells average to half of each.
    const uint32_t mixed = lower(3, a.h - 1);
    EXPECT_NEAR(int(mixed >> 16), 128, 24);
    EXPECT_NEAR(int(mixed & 0xFF), 85, 16);
    EXPECT_EQ(term.at(a.x + 3, a.y + a.h - 1).glyph == ' ', upper(3, a.h - 1) == mixed);
    // The letterbox is black.
    EXPECT_EQ(term.at(a.x + a.w, 10).bg, 0u);
    EXPECT_EQ(term.at(50, 0).bg, 0u);
    // Along the top row, only the column that straddles the halves' border mixes.
    int mixedColumns = 0;
    for (int cx = 0; cx < a.w; ++cx) {
        const uint32_t u = upper(cx, 0);
        if (u != 0xFF0000u && u != 0x0000AAu) ++mixedColumns;
        if (cx < a.w / 2 - 1) {
            EXPECT_EQ(u, 0xFF0000u) << cx;
        }
        if (cx > a.w / 2 + 1) {
            EXPECT_EQ(u, 0x0000AAu) << cx;
        }
    }
    EXPECT_LE(mixedColumns, 1);
}

} // namespace

namespace {

// The average the terminal must show for cell half (cx, r) of a picture area, computed the
// plain way: every pixel of the box, through the palette.
uint32_t boxAverage(const VideoState& v, const Rect& a, int cx, int r) {
    const int x0 = cx * 320 / a.w, x1 = std::max(x0 + 1, (cx + 1) * 320 / a.w);
    const int y0 = r * 200 / (a.h * 2), y1 = std::max(y0 + 1, (r + 1) * 200 / (a.h * 2));
    uint32_t sum[3] = {}, n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x, ++n)
            for (int k = 0; k < 3; ++k) sum[k] += qx::dacTo8(v.dac[v.vga[y * 320 + x] * 3 + k]);
    return ((sum[0] + n / 2) / n) << 16 | ((sum[1] + n / 2) / n) << 8 | ((sum[2] + n / 2) / n);
}

TEST(TerminalScreen, PictureStaysExactThroughPaletteAndPixelChanges) {
    // Frames of a picture whose palette entries and pixels change, a few at a time as in the
    // reveal and the factory, and sometimes with a trip through text mode: after every frame
    // each cell must be the plain average, whatever the writer kept from earlier frames.
    std::mt19937 rng(11);
    auto v = std::make_unique<VideoState>();
    v->mode = qx::modeVga;
    for (int i = 0; i < 64000; ++i) v->vga[i] = uint8_t(rng() % 12);
    for (int i = 0; i < 768; ++i) v->dac[i] = uint8_t(rng() % 64);
    // The 24-bit level at two sizes, the others at one: each shows the nearest colour it has.
    for (auto [cols, rows, level] :
         {std::tuple{100, 40, ColourLevel::direct}, std::tuple{80, 25, ColourLevel::direct},
          std::tuple{100, 40, ColourLevel::palette256}, std::tuple{80, 25, ColourLevel::ansi16}}) {
        SCOPED_TRACE(int(level));
        AnsiScreen screen(unicodeTable(), testColours, level);
        screen.setSize(cols, rows);
        TerminalModel term(cols, rows, level);
        const Rect a = AnsiScreen::pictureArea(cols, rows);
        for (int frame = 0; frame < 25; ++frame) {
            const int kind = frame % 5;
            if (kind == 1 || kind == 3) { // palette: one to three entries
                for (int k = int(rng() % 3); k >= 0; --k)
                    v->dac[(rng() % 12) * 3 + rng() % 3] = uint8_t(rng() % 64);
            } else if (kind == 2) { // pixels: a small block moves
                const int x = int(rng() % 300), y = int(rng() % 180);
                for (int dy = 0; dy < 20; ++dy)
                    for (int dx = 0; dx < 20; ++dx)
                        v->vga[(y + dy) * 320 + x + dx] = uint8_t(rng() % 12);
            } else if (kind == 4) { // text mode and back: the same picture again
                v->mode = qx::modeText;
                std::string out;
                screen.render(*v, {}, out);
                term.apply(out);
                v->mode = qx::modeVga;
            }
            std::string out;
            screen.render(*v, {}, out);
            term.apply(out);
            for (int cy = 0; cy < a.h; ++cy) {
                for (int cx = 0; cx < a.w; ++cx) {
                    const auto& c = term.at(a.x + cx, a.y + cy);
                    const uint32_t upper = c.glyph == ' ' ? c.bg : c.fg;
                    ASSERT_EQ(upper, shownAs(level, boxAverage(*v, a, cx, cy * 2)))
                        << "frame " << frame << " cell " << cx << "," << cy;
                    ASSERT_EQ(c.bg, shownAs(level, boxAverage(*v, a, cx, cy * 2 + 1)))
                        << "frame " << frame << " cell " << cx << "," << cy;
                }
            }
        }
    }
}

// Each level's own sequences for one changed cell: yellow on blue (attribute 1Eh).
TEST(TerminalScreen, ColourLevelsWriteTheirOwnSequences) {
    struct Case {
        ColourLevel level;
        const char* cell;
    };
    for (const Case& c :
         {Case{ColourLevel::direct, "\x1b[13;41H\x1b[38;2;255;255;85;48;2;0;0;170mX"},
          Case{ColourLevel::palette256, "\x1b[13;41H\x1b[38;5;227;48;5;19mX"},
          Case{ColourLevel::ansi16, "\x1b[13;41H\x1b[93;44mX"},
          Case{ColourLevel::none, "\x1b[13;41HX"}}) {
        SCOPED_TRACE(int(c.level));
        AnsiScreen screen(unicodeTable(), testColours, c.level);
        screen.setSize(80, 25);
        auto v = blankText();
        std::string out;
        screen.render(*v, {}, out);
        put(*v, 40, 12, "X", 0x1E);
        out.clear();
        screen.render(*v, {}, out);
        EXPECT_EQ(out, c.cell);
    }
    // A bright background (a picture's cell can have one) is 100-107.
    AnsiScreen screen(unicodeTable(), testColours, ColourLevel::ansi16);
    screen.setSize(80, 25);
    auto v = std::make_unique<VideoState>();
    v->mode = qx::modeVga;
    for (int i = 0; i < 3; ++i) v->dac[3 + i] = 63; // index 1: white, all over
    std::memset(v->vga, 1, 64000);
    std::string out;
    screen.render(*v, {}, out);
    EXPECT_NE(out.find("107m "), std::string::npos) << out.substr(0, 80);
}

TEST(TerminalScreen, Nearest256ColourIsTheNearestOfCubeAndGreys) {
    std::mt19937 rng(3);
    std::vector<uint32_t> colours = {0x000000, 0xFFFFFF, 0x808080, 0x0D0D0D, 0x737373,
                                     0x5F5F5F, 0xEEEEEE, 0x010203, 0xAA5500};
    for (int i = 0; i < 3000; ++i) colours.push_back(rng() & 0xFFFFFF);
    for (uint32_t rgb : colours) {
        const int index = qx::nearestXterm256(rgb);
        ASSERT_GE(index, 16);
        ASSERT_EQ(qx::xterm256Rgb(index), shownAs(ColourLevel::palette256, rgb)) << std::hex << rgb;
    }
    EXPECT_EQ(qx::xterm256Rgb(16), 0x000000u);
    EXPECT_EQ(qx::xterm256Rgb(231), 0xFFFFFFu);
    EXPECT_EQ(qx::xterm256Rgb(196), 0xFF0000u);
    EXPECT_EQ(qx::xterm256Rgb(232), 0x080808u);
    EXPECT_EQ(qx::xterm256Rgb(255), 0xEEEEEEu);
}

// Without colour: not one colour escape (the model fails on any), the cursor underlined
// whatever its shape, the picture in shades by brightness.
TEST(TerminalScreen, WithoutColourTextCursorAndShadesRemain) {
    AnsiScreen screen(unicodeTable(), testColours, ColourLevel::none);
    screen.setSize(80, 25);
    TerminalModel term(80, 25, ColourLevel::none);
    auto v = blankText();
    put(*v, 0, 0, "C:\\QX>qx-ends", 0x1E);
    v->cursorColumn = 2, v->cursorRow = 0, v->cursorFirst = 0, v->cursorLast = 15;
    std::string out;
    screen.render(*v, {.characters = true, .cursor = true}, out);
    term.apply(out);
    EXPECT_EQ(term.at(0, 0).glyph, uint32_t('C'));
    EXPECT_EQ(term.at(2, 0).glyph, uint32_t('\\'));
    EXPECT_TRUE(term.at(2, 0).underline);

    auto pic = std::make_unique<VideoState>();
    pic->mode = qx::modeVga;
    for (int i = 0; i < 3; ++i) pic->dac[3 + i] = 63, pic->dac[6 + i] = 32;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 320; ++x) pic->vga[y * 320 + x] = x < 100 ? 0 : x < 200 ? 1 : 2;
    out.clear();
    screen.render(*pic, {}, out);
    term.apply(out);
    const Rect a = AnsiScreen::pictureArea(80, 25);
    EXPECT_EQ(term.at(a.x + 1, 5).glyph, uint32_t(' ')); // black
    EXPECT_EQ(term.at(a.x + a.w / 2, 5).glyph, 0x2588u); // white: a full block
    EXPECT_EQ(term.at(a.x + a.w - 1, 5).glyph, 0x2592u); // half grey: medium shade
}

TEST(TerminalColours, LevelFromTerminfoAndTheEnvironment) {
    struct Case {
        int colours;
        bool rgb;
        const char* colorTerm;
        const char* noColor;
        ColourLevel level;
    };
    for (const Case& c : {
             Case{16777216, true, nullptr, nullptr, ColourLevel::direct}, // xterm-direct
             Case{256, false, nullptr, nullptr, ColourLevel::palette256}, // xterm-256color
             Case{256, false, "truecolor", nullptr, ColourLevel::direct},
             Case{8, false, "24bit", nullptr, ColourLevel::direct},
             Case{256, false, "yes", nullptr, ColourLevel::palette256},
             Case{8, false, nullptr, nullptr, ColourLevel::ansi16}, // xterm
             Case{-1, false, nullptr, nullptr, ColourLevel::none},  // vt100
             Case{256, false, "truecolor", "1", ColourLevel::none},
             Case{256, false, nullptr, "", ColourLevel::palette256}, // empty: not set
         }) {
        EXPECT_EQ(qx::chooseColourLevel(c.colours, c.rgb, c.colorTerm, c.noColor), c.level)
            << c.colours << " " << (c.colorTerm ? c.colorTerm : "-") << " "
            << (c.noColor ? c.noColor : "-");
    }
    // The VGA order onto ANSI's: blue is ANSI 4, red 1, brown (dark yellow) 3, cyan 6.
    EXPECT_EQ(qx::ansiOfVga[1], 4);
    EXPECT_EQ(qx::ansiOfVga[4], 1);
    EXPECT_EQ(qx::ansiOfVga[6], 3);
    EXPECT_EQ(qx::ansiOfVga[3], 6);
}

} // namespace

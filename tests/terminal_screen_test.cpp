// The escape-sequence writer, checked through a small terminal model that interprets what
// it writes: the cells a terminal would show must be the cells the PC shows.
#include "platform/terminal/ansi_screen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

using qx::AnsiScreen;
using qx::BlinkPhase;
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

// What a terminal does with the writer's output: cursor moves, clears, 24-bit colours,
// underline and UTF-8 text; line wrap is off.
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

    TerminalModel(int c, int r) : columns(c), rows(r), cells(size_t(c * r)) {}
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
                else if (p[k] == 38 || p[k] == 48) {
                    ASSERT_EQ(p.at(k + 1), 2);
                    const uint32_t rgb =
                        uint32_t(p.at(k + 2) << 16 | p.at(k + 3) << 8 | p.at(k + 4));
                    (p[k] == 38 ? fg : bg) = rgb;
                    k += 4;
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

// The cell the terminal should show for page cell (x, y), ignoring the cursor.
void expectPageCell(TerminalModel& t, int left, int top, const VideoState& v, int x, int y,
                    bool charactersOn) {
    const uint8_t ch = v.text[(y * 80 + x) * 2], attr = v.text[(y * 80 + x) * 2 + 1];
    const TerminalModel::Cell& c = t.at(left + x, top + y);
    uint32_t glyph = unicodeTable()[ch];
    if (glyph < 32) glyph = ' ';
    if ((attr & 0x80) && !charactersOn) glyph = ' ';
    ASSERT_EQ(c.glyph, glyph) << "cell " << x << "," << y;
    ASSERT_EQ(c.bg, testColours[(attr >> 4) & 7]) << "cell " << x << "," << y;
    if (glyph != ' ') {
        ASSERT_EQ(c.fg, testColours[attr & 15]) << "cell " << x << "," << y;
    }
}

TEST(TerminalScreen, TextPageLandsCentredAndDiffsStayExact) {
    // Random pages one after another, each drawn over the last: the terminal must always
    // show exactly the page, whatever the diff left out.
    std::mt19937 rng(7);
    for (auto [cols, rows] : {std::pair{80, 25}, std::pair{100, 40}}) {
        AnsiScreen screen(unicodeTable(), testColours);
        screen.setSize(cols, rows);
        TerminalModel term(cols, rows);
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
                    if (x < left || x >= left + 80 || y < top || y >= top + 25) {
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
        AnsiScreen::Area area;
    };
    for (const Case& c : {Case{80, 25, {6, 0, 67, 25}}, Case{100, 40, {0, 1, 99, 37}},
                          Case{200, 50, {33, 0, 133, 50}}, Case{320, 100, {26, 0, 267, 100}}}) {
        const AnsiScreen::Area a = AnsiScreen::pictureArea(c.cols, c.rows);
        EXPECT_EQ(a.left, c.area.left) << c.cols << "x" << c.rows;
        EXPECT_EQ(a.top, c.area.top) << c.cols << "x" << c.rows;
        EXPECT_EQ(a.columns, c.area.columns) << c.cols << "x" << c.rows;
        EXPECT_EQ(a.rows, c.area.rows) << c.cols << "x" << c.rows;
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
    const AnsiScreen::Area a = AnsiScreen::pictureArea(100, 40);
    auto upper = [&](int cx, int cy) {
        const auto& c = term.at(a.left + cx, a.top + cy);
        return c.glyph == ' ' ? c.bg : c.fg;
    };
    auto lower = [&](int cx, int cy) { return term.at(a.left + cx, a.top + cy).bg; };
    EXPECT_EQ(upper(0, 0), 0xFF0000u);
    EXPECT_EQ(lower(0, 0), 0xFF0000u);
    EXPECT_EQ(term.at(a.left, a.top).glyph, uint32_t(' ')) << "one colour: a plain cell";
    EXPECT_EQ(upper(a.columns - 1, 0), 0x0000AAu);
    // The checkerboard cells average to half of each.
    const uint32_t mixed = lower(3, a.rows - 1);
    EXPECT_NEAR(int(mixed >> 16), 128, 24);
    EXPECT_NEAR(int(mixed & 0xFF), 85, 16);
    EXPECT_EQ(term.at(a.left + 3, a.top + a.rows - 1).glyph == ' ', upper(3, a.rows - 1) == mixed);
    // The letterbox is black.
    EXPECT_EQ(term.at(a.left + a.columns, 10).bg, 0u);
    EXPECT_EQ(term.at(50, 0).bg, 0u);
    // Along the top row, only the column that straddles the halves' border mixes.
    int mixedColumns = 0;
    for (int cx = 0; cx < a.columns; ++cx) {
        const uint32_t u = upper(cx, 0);
        if (u != 0xFF0000u && u != 0x0000AAu) ++mixedColumns;
        if (cx < a.columns / 2 - 1) {
            EXPECT_EQ(u, 0xFF0000u) << cx;
        }
        if (cx > a.columns / 2 + 1) {
            EXPECT_EQ(u, 0x0000AAu) << cx;
        }
    }
    EXPECT_LE(mixedColumns, 1);
}

} // namespace

namespace {

// The average the terminal must show for cell half (cx, r) of a picture area, computed the
// plain way: every pixel of the box, through the palette.
uint32_t boxAverage(const VideoState& v, const AnsiScreen::Area& a, int cx, int r) {
    const int x0 = cx * 320 / a.columns, x1 = std::max(x0 + 1, (cx + 1) * 320 / a.columns);
    const int y0 = r * 200 / (a.rows * 2), y1 = std::max(y0 + 1, (r + 1) * 200 / (a.rows * 2));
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
    for (auto [cols, rows] : {std::pair{100, 40}, std::pair{80, 25}}) {
        AnsiScreen screen(unicodeTable(), testColours);
        screen.setSize(cols, rows);
        TerminalModel term(cols, rows);
        const AnsiScreen::Area a = AnsiScreen::pictureArea(cols, rows);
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
            for (int cy = 0; cy < a.rows; ++cy) {
                for (int cx = 0; cx < a.columns; ++cx) {
                    const auto& c = term.at(a.left + cx, a.top + cy);
                    const uint32_t upper = c.glyph == ' ' ? c.bg : c.fg;
                    ASSERT_EQ(upper, boxAverage(*v, a, cx, cy * 2))
                        << "frame " << frame << " cell " << cx << "," << cy;
                    ASSERT_EQ(c.bg, boxAverage(*v, a, cx, cy * 2 + 1))
                        << "frame " << frame << " cell " << cx << "," << cy;
                }
            }
        }
    }
}

} // namespace

// SPDX-License-Identifier: MIT
// The stored screens of the mock development environment: what each picture shows, the
// environment's colour rules cell by cell, and the listing colours by their tokens.
#include "machine_fixture.h"

#include "textscenes/ide_data.h"
#include "textscenes/typing.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace qx::test {
namespace {

// ---------------------------------------------------------------- the pictures as shown

// Code page 437 codes of the non-ASCII glyphs that the pictures use, as UTF-8.
const std::map<uint8_t, std::string> glyphs = {
    {15, "☼"},  {16, "►"},  {17, "◄"},  {18, "↕"},  {24, "↑"},  {25, "↓"},  {30, "▲"},
    {31, "▼"},  {177, "▒"}, {179, "│"}, {180, "┤"}, {187, "╗"}, {188, "╝"}, {186, "║"},
    {191, "┐"}, {192, "└"}, {195, "├"}, {196, "─"}, {200, "╚"}, {201, "╔"}, {205, "═"},
    {217, "┘"}, {218, "┌"}, {220, "▄"}, {221, "▌"}, {222, "▐"}, {223, "▀"}, {254, "■"},
};

// What one cell shows: its glyph, a blank for character 255 and for a cell in black on
// black, "?" for a character outside the pictures' set.
std::string shown(uint8_t ch, uint8_t attribute) {
    // The attribute is tested first because the character of a black on black cell is free and
    // must not show. Callers that want the character whatever its colour pass 0x07.
    if (attribute == 0x00 || ch == 255) return " ";
    if (ch >= 32 && ch < 127) return std::string(1, char(ch));
    const auto g = glyphs.find(ch);
    // The "?" keeps an unexpected character visible in a comparison, where it fails against the
    // expected text instead of vanishing.
    return g == glyphs.end() ? "?" : g->second;
}

using IdeData = MachineTest;

// ---------------------------------------------------------------- the pictures

enum class Picture { editor, twoWindow, fileMenu, openFile, compiling };

// One text cell in its stored order, the character byte followed by the attribute byte.
struct Cell {
    uint8_t ch, attribute;
};

// Cell (x, y), both from 1, of a picture in its own coordinates.
Cell cellOf(Picture p, int x, int y) {
    // Turns 1-based coordinates into a byte offset, two bytes per cell. Cell (80, 25) of a full
    // screen is 24 * 160 + 79 * 2 = 3998, with its attribute in 3999, the last byte of 4000. An x
    // past the end of a row lands in the next row, so callers keep x within the stride.
    const auto at = [&](const uint8_t* bytes, size_t size, int stride) {
        const size_t o = size_t((y - 1) * stride + (x - 1) * 2);
        // Both bytes of the cell must lie inside the array. An offset that comes out negative, as
        // for x = 0 in row 1, becomes a huge size_t and is refused here too.
        if (o + 1 >= size) {
            // ADD_FAILURE marks the test as failed without ending it, so a zero cell is returned
            // and the caller carries on.
            ADD_FAILURE() << "cell (" << x << "," << y << ") outside the picture";
            return Cell{};
        }
        return Cell{bytes[o], bytes[o + 1]};
    };
    // The row strides of the stored rectangles: 25, 51 and 50 cells.
    switch (p) {
    // The stride is the stored row length in bytes, which may exceed what is shown: a compiling
    // row holds 50 cells, of which extentOf counts 48. A wrong stride would shear the picture from
    // row 2 on.
    case Picture::editor: return at(editorScreen.data(), editorScreen.size(), 160);
    case Picture::twoWindow: return at(twoWindowScreen.data(), twoWindowScreen.size(), 160);
    case Picture::fileMenu: return at(fileMenuBlock.data(), sizeof fileMenuBlock, 50);
    case Picture::openFile: return at(openFileBlock.data(), sizeof openFileBlock, 102);
    case Picture::compiling: return at(compilingBlock.data(), sizeof compilingBlock, 100);
    }
    return {};
}

const char* pictureName(Picture p) {
    // Indexed by the enum's value, so the names must stay in the order of Picture.
    const char* names[] = {"editorScreen", "twoWindowScreen", "fileMenuBlock", "openFileBlock",
                           "compilingBlock"};
    return names[int(p)];
}

// Width and height of what each picture shows.
struct Extent {
    int width, height;
};
Extent extentOf(Picture p) {
    // Also in the order of Picture. The compiling box is stored 50 cells wide but shows 48, so its
    // last two columns stay out of the checksum.
    const Extent e[] = {{80, 25}, {80, 25}, {25, 21}, {51, 20}, {48, 11}};
    return e[int(p)];
}

constexpr Picture allPictures[] = {Picture::editor, Picture::twoWindow, Picture::fileMenu,
                                   Picture::openFile, Picture::compiling};

TEST_F(IdeData, PicturesHaveTheirSizes) {
    // The sizes are cells times two bytes: 80 * 25 * 2 = 4000 for the full screens. cellOf relies
    // on these layouts when it works out offsets.
    EXPECT_EQ(sizeof editorScreen, 4000u);
    EXPECT_EQ(sizeof twoWindowScreen, 4000u);
    EXPECT_EQ(sizeof fileMenuBlock, 50u * 21);
    EXPECT_EQ(sizeof openFileBlock, 102u * 20);
    EXPECT_EQ(sizeof compilingBlock, 100u * 11);
}

// FNV-1a over what a picture shows, row by row: character and attribute of each shown cell,
// two zeros for a cell in black on black (whose character is free).
uint32_t shownChecksum(Picture p) {
    // Starts from the standard 32-bit FNV offset basis. Each byte is XORed in before the
    // multiplication, whose unsigned overflow wraps modulo 2^32 as the algorithm expects. Bytes
    // must be added in a fixed order, since swapping two cells is meant to change the sum.
    uint32_t h = 2166136261u;
    const auto add = [&](uint8_t b) { h = (h ^ b) * 16777619u; };
    const Extent e = extentOf(p);
    for (int y = 1; y <= e.height; ++y) {
        for (int x = 1; x <= e.width; ++x) {
            const Cell c = cellOf(p, x, y);
            // A character hidden by black on black enters as 0, so changing it leaves the checksum
            // alone, while giving its cell a colour does not.
            add(c.attribute == 0 ? 0 : c.ch);
            add(c.attribute);
        }
    }
    return h;
}

TEST_F(IdeData, EveryShownCellIsAsReviewed) {
    // Computed once from the pictures after each was checked on the screen against the
    // environment's design; any change to a character or colour that shows changes them.
    const std::pair<Picture, uint32_t> sums[] = {
        {Picture::editor, 3365026932u},    {Picture::twoWindow, 2605570460u},
        {Picture::fileMenu, 2593987086u},  {Picture::openFile, 2089443797u},
        {Picture::compiling, 2074058661u},
    };
    // A mismatch names the picture but not the cell. The tests below that check text, frames and
    // attributes help to find the place.
    for (auto [p, sum] : sums) EXPECT_EQ(shownChecksum(p), sum) << pictureName(p);
}

// The characters of cells x.. of row y, as bytes.
std::string textAt(Picture p, int x, int y, size_t length) {
    // Gives the raw code page 437 bytes whatever the attribute, so hidden text is returned as
    // well. The run must fit in its row, because cellOf would go on into the next one.
    std::string s;
    for (int i = 0; i < int(length); ++i) s += char(cellOf(p, x + i, y).ch);
    return s;
}

TEST_F(IdeData, TitlesMenusAndLabelsStandAtTheirPlaces) {
    using enum Picture;
    struct Case {
        Picture p;
        int x, y;
        const char* text;
    };
    // Coordinates count from 1 within each picture, so a menu or dialog starts at its own corner
    // and not at its place on the screen. The title " QX-PLUMB.PAS" is 13 characters from column
    // 34, so it stops at column 46, before the character 255 in column 47, which the colour table
    // checks.
    const Case cases[] = {
        {editor, 3, 1, "File"},
        {editor, 9, 1, "Edit"},
        {editor, 68, 1, "Help"},
        {editor, 35, 2, " QX-CAT.PAS "},
        {editor, 2, 3, "uses dos,crt,cat,frag,virus,"},
        {editor, 2, 23, "  do_the_part_that_rules_beyond_belief;"},
        {editor, 9, 24, " 1:1 "},
        {editor, 2, 25, "F1 Help  F2 Save  F3 Open  Alt+F9 Compile  F9 Make  Alt+F10 Local menu"},
        {twoWindow, 3, 1, "File"},
        {twoWindow, 35, 2, " QX-CAT.PAS "},
        {twoWindow, 34, 3, " QX-PLUMB.PAS"}, // then a character 255
        {twoWindow, 3, 4, "uses crt;"},
        {twoWindow, 3, 23, "procedure scrclr(seg:word); assembler;"},
        {twoWindow, 10, 24, " 1:1 "},
        {twoWindow, 2, 25, "F1 Help"},
        {fileMenu, 3, 1, "File"},
        {fileMenu, 9, 1, "Edit"},
        {fileMenu, 4, 3, "New"},
        {fileMenu, 4, 4, "Open...        F3"},
        {fileMenu, 4, 5, "Save           F2"},
        {fileMenu, 4, 9, "Change dir..."},
        {fileMenu, 4, 13, "Exit        Alt+X"},
        {fileMenu, 4, 19, "5. P:TULIP.PAS"},
        {openFile, 19, 1, " Open a File "},
        {openFile, 4, 3, "Name"},
        {openFile, 5, 4, "*.PAS"},
        {openFile, 39, 4, "Open"},
        {openFile, 4, 6, "Files"},
        {openFile, 5, 7, "QX-PLUMB.PAS"},
        {openFile, 21, 7, "TOOLSHED\\"},
        {openFile, 38, 7, "Replace"},
        {openFile, 5, 8, "QX-CAT.PAS"},
        {openFile, 38, 12, "Cancel"},
        {openFile, 39, 15, "Help"},
        {openFile, 3, 17, "G:\\*.PAS"},
        {openFile, 3, 18, "QX-PLUMB.PAS 11562     Jan 21, 1996   2:15pm"},
        {openFile, 1, 20, "that_rules_beyond_belief;"},
        {compiling, 19, 1, " Compiling "},
        {compiling, 4, 3, "Main file: P:QX-PLUMB.PAS"},
        {compiling, 4, 4, "Compiling: P:QX-PLUMB.PAS"},
        {compiling, 4, 6, "Destination: Memory    Line number:      1"},
        {compiling, 4, 7, "Free memory:   346K    Total lines:      0"},
        {compiling, 11, 10, "Press Ctrl+Break to cancel"},
    };
    for (const Case& c : cases) {
        // The length comes from the expected text, so text that follows it in the row is not
        // compared. The check does not stop at a failure, and one run reports each misplaced
        // label.
        EXPECT_EQ(textAt(c.p, c.x, c.y, std::strlen(c.text)), c.text)
            << pictureName(c.p) << " (" << c.x << "," << c.y << ")";
    }
}

// A box drawn with one frame style: corners, sides, and top and bottom rows of the
// horizontal line with at most a close box "[■]" and one title between blanks; a side row
// that starts with a tee ends with one and is a line all across.
struct Frame {
    // The tees are the ends of separator lines. A value of 0 says that the style has no
    // separators.
    uint8_t topLeft, topRight, bottomLeft, bottomRight, horizontal, vertical, teeLeft, teeRight;
};
constexpr Frame singleLine{218, 191, 192, 217, 196, 179, 195, 180};
constexpr Frame doubleLine{201, 187, 200, 188, 205, 186, 0, 0};

// The corners are inclusive and must satisfy x1 < x2 and y1 < y2. The check goes through corners,
// sides, then top and bottom, and returns at the first wrong cell with its place. Cells inside the
// box are not looked at, except along a separator.
testing::AssertionResult closedBox(Picture p, int x1, int y1, int x2, int y2, const Frame& f) {
    const auto ch = [&](int x, int y) { return cellOf(p, x, y).ch; };
    const auto fail = [&](int x, int y, const char* what) {
        return testing::AssertionFailure() << pictureName(p) << " (" << x << "," << y
                                           << "): " << what << ", found " << int(ch(x, y));
    };
    if (ch(x1, y1) != f.topLeft) return fail(x1, y1, "top left corner");
    if (ch(x2, y1) != f.topRight) return fail(x2, y1, "top right corner");
    if (ch(x1, y2) != f.bottomLeft) return fail(x1, y2, "bottom left corner");
    if (ch(x2, y2) != f.bottomRight) return fail(x2, y2, "bottom right corner");
    for (int y = y1 + 1; y < y2; ++y) {
        // The test for 0 keeps a stray character 0 on the left side of a double frame from being
        // taken for a tee. It then falls through to the side check and is reported there.
        if (f.teeLeft != 0 && ch(x1, y) == f.teeLeft) {
            if (ch(x2, y) != f.teeRight) return fail(x2, y, "right tee");
            // A left tee commits the row to being a separator: the right tee and each cell between
            // them must follow, so a line with a gap fails.
            for (int x = x1 + 1; x < x2; ++x) {
                if (ch(x, y) != f.horizontal) return fail(x, y, "separator line");
            }
            continue;
        }
        if (ch(x1, y) != f.vertical) return fail(x1, y, "left side");
        if (ch(x2, y) != f.vertical) return fail(x2, y, "right side");
    }
    for (int y : {y1, y2}) {
        int x = x1 + 1;
        // The close box may stand only in the top row, one line cell after the corner. In the Open
        // a File box the corner is at 1, the line at 2 and "[■]" at 3 to 5, so the scan resumes at
        // column 6.
        if (y == y1 && ch(x + 1, y) == '[' && ch(x + 2, y) == 254 && ch(x + 3, y) == ']') {
            if (ch(x, y) != f.horizontal) return fail(x, y, "line before the close box");
            x += 4;
        }
        // Set anew for each row. Once a title has been passed, a second blank is an error, and in
        // the bottom row any blank is.
        bool titled = false;
        while (x < x2) {
            // A blank inside the title does not end it, because the next character is not the
            // line. " Open a File " starts at column 19; the blank at 24 is followed by "a", the
            // one at 31 by the line, so end is 31 and the scan resumes at 32. Starting at x + 2
            // demands at least one character between the blanks.
            if (ch(x, y) == ' ' && !titled && y == y1) {
                // The title runs to the blank that the line takes up again after.
                int end = x + 2;
                while (end < x2 && !(ch(end, y) == ' ' && ch(end + 1, y) == f.horizontal)) ++end;
                // Reached when no blank followed by the line was found before the corner. A title
                // that touches the corner fails here as well, since a corner is not the horizontal
                // character.
                if (end >= x2) return fail(x, y, "title between blanks");
                titled = true;
                x = end + 1;
                continue;
            }
            if (ch(x, y) != f.horizontal) return fail(x, y, "horizontal line");
            ++x;
        }
    }
    return testing::AssertionSuccess();
}

TEST_F(IdeData, DialogFramesAreClosedBoxes) {
    // The boxes are smaller than their pictures. The file menu leaves row 1 for the menu bar and
    // columns 24 and 25 and row 21 for the shadow; the Open a File box leaves columns 50 and 51
    // and row 20.
    EXPECT_TRUE(closedBox(Picture::fileMenu, 2, 2, 22, 20, singleLine));
    EXPECT_TRUE(closedBox(Picture::openFile, 1, 1, 49, 19, doubleLine));
    EXPECT_TRUE(closedBox(Picture::compiling, 1, 1, 48, 11, doubleLine));
    // The file menu's two separators, below Save all and below Exit.
    EXPECT_EQ(cellOf(Picture::fileMenu, 2, 8).ch, 195);
    // closedBox accepts a separator on any row, or none, so these two cells pin the rows at 8 and
    // 14. 195 is the left tee of the single frame.
    EXPECT_EQ(cellOf(Picture::fileMenu, 2, 14).ch, 195);
}

TEST_F(IdeData, EditorWindowsAreFramedOnTheLeftAndAtTheirCorners) {
    // The right side is the scroll bar and the bottom right the resize corner, so only
    // these are whole lines.
    struct Window {
        Picture p;
        int x1, y1, x2, y2;
        uint8_t topLeft, topRight, bottomLeft, vertical;
    };
    // The front window starts one column and one row further in than the window behind, and both
    // reach column 80 and row 24. The front one has the double frame, the one behind the single
    // frame.
    const Window windows[] = {
        {Picture::editor, 1, 2, 80, 24, 201, 187, 200, 186},    // the one editor window
        {Picture::twoWindow, 1, 2, 80, 24, 218, 191, 192, 179}, // the window behind
        {Picture::twoWindow, 2, 3, 80, 24, 201, 187, 200, 186}, // the front window
    };
    for (const Window& w : windows) {
        SCOPED_TRACE(testing::Message() << pictureName(w.p) << " from column " << w.x1);
        EXPECT_EQ(cellOf(w.p, w.x1, w.y1).ch, w.topLeft);
        EXPECT_EQ(cellOf(w.p, w.x2, w.y1).ch, w.topRight);
        EXPECT_EQ(cellOf(w.p, w.x1, w.y2).ch, w.bottomLeft);
        // The corner rows are left out at both ends, so for the editor window this covers rows 3
        // to 23.
        for (int y = w.y1 + 1; y < w.y2; ++y) {
            if (w.p == Picture::twoWindow && w.x1 == 1 && y == 3)
                continue; // the front window's corner row
            EXPECT_EQ(cellOf(w.p, w.x1, y).ch, w.vertical) << "row " << y;
        }
        EXPECT_EQ(cellOf(w.p, 80, w.y2).ch, 217); // the resize corner closes both
    }
}

TEST_F(IdeData, EveryColourRuleAndExceptionHolds) {
    using enum Picture;
    // (picture, x, y, character (0: any), attribute, rule)
    struct Case {
        Picture p;
        int x, y;
        // A character of 0 means that just the attribute is compared. The hidden note needs this,
        // as its characters do not show.
        uint8_t ch, attribute;
        const char* rule;
    };
    // An attribute holds the background in its high digit and the foreground in its low one: 0x5E
    // is colour 14 on colour 5. Many entries come in pairs on the two sides of a border, which
    // fixes where a colour begins and ends. In row 4 of the editor, columns 26 and 76 are 0x07 and
    // columns 27 and 75 are 0x00, so a note one cell too long or too short at either end fails.
    const Case cases[] = {
        {editor, 2, 1, ' ', 0x17, "menu bar"},
        {editor, 4, 1, 'i', 0x17, "menu bar"},
        {editor, 1, 2, 201, 0x0F, "top frame"},
        {editor, 3, 2, '[', 0x0F, "top frame around the close box"},
        {editor, 4, 2, 254, 0x0A, "close box"},
        {editor, 36, 2, 'Q', 0x0F, "title"},
        {editor, 74, 2, '1', 0x0F, "window number"},
        {editor, 77, 2, 18, 0x0A, "zoom arrow"},
        {editor, 80, 2, 187, 0x0F, "top frame corner"},
        {editor, 1, 3, 186, 0x0F, "left frame"},
        {editor, 1, 23, 186, 0x0F, "left frame"},
        {editor, 80, 3, 30, 0x05, "scroll arrow up"},
        {editor, 80, 4, 254, 0x05, "scroll thumb"},
        {editor, 80, 5, 177, 0x58, "scroll track"},
        {editor, 80, 22, 177, 0x58, "scroll track"},
        {editor, 80, 23, 31, 0x05, "scroll arrow down"},
        {editor, 26, 4, ' ', 0x07, "blank before the note"},
        {editor, 27, 4, 0, 0x00, "hidden note"},
        {editor, 75, 4, 0, 0x00, "hidden note"},
        {editor, 76, 4, ' ', 0x07, "blank after the note"},
        {editor, 76, 5, 0, 0x00, "hidden note"},
        {editor, 77, 5, ' ', 0x07, "blank after the note"},
        {editor, 78, 6, 0, 0x00, "hidden note"},
        {editor, 79, 6, ' ', 0x07, "blank after the note"},
        {editor, 75, 7, 0, 0x00, "hidden note"},
        {editor, 76, 7, ' ', 0x07, "blank after the note"},
        {editor, 27, 8, 0, 0x00, "hidden note"},
        {editor, 78, 8, 0, 0x00, "hidden note"},
        {editor, 79, 8, ' ', 0x07, "blank after the note"},
        {editor, 57, 19, ' ', 0x70, "pointer picture"},
        {editor, 56, 19, ' ', 0x07, "beside the pointer picture"},
        {editor, 33, 14, 255, 0x07, "character 255 in a comment"},
        {editor, 42, 14, 255, 0x07, "character 255 in a comment"},
        {editor, 47, 14, ' ', 0x07, "other blanks of the comment"},
        {editor, 70, 14, 255, 0x07, "character 255"},
        {editor, 72, 14, 255, 0x07, "character 255"},
        {editor, 73, 14, ' ', 0x07, "blank"},
        {editor, 32, 15, 255, 0x07, "character 255"},
        {editor, 73, 15, 255, 0x07, "character 255"},
        {editor, 77, 15, 255, 0x07, "character 255"},
        {editor, 79, 15, 255, 0x07, "character 255"},
        {editor, 1, 24, 200, 0x0F, "bottom frame"},
        {editor, 18, 24, 205, 0x0F, "bottom frame"},
        {editor, 19, 24, 17, 0x05, "scroll arrow left"},
        {editor, 20, 24, 254, 0x05, "scroll thumb"},
        {editor, 21, 24, 177, 0x58, "scroll track"},
        {editor, 77, 24, 177, 0x58, "scroll track"},
        {editor, 78, 24, 16, 0x05, "scroll arrow right"},
        {editor, 79, 24, 196, 0x0A, "resize corner"},
        {editor, 80, 24, 217, 0x0A, "resize corner"},

        {twoWindow, 1, 2, 218, 0x07, "back window"},
        {twoWindow, 36, 2, 'Q', 0x07, "back window title"},
        {twoWindow, 80, 2, 191, 0x07, "back window"},
        {twoWindow, 1, 3, 179, 0x07, "back window"},
        {twoWindow, 1, 23, 179, 0x07, "back window"},
        {twoWindow, 1, 24, 192, 0x07, "back window"},
        {twoWindow, 2, 3, 201, 0x0F, "front top frame"},
        {twoWindow, 5, 3, 254, 0x0A, "close box"},
        {twoWindow, 47, 3, 255, 0x0F, "character 255 in the title"},
        {twoWindow, 77, 3, 24, 0x0A, "zoom arrow"},
        {twoWindow, 80, 3, 187, 0x0F, "front top frame"},
        {twoWindow, 2, 4, 186, 0x0F, "front left frame"},
        {twoWindow, 2, 23, 186, 0x0F, "front left frame"},
        {twoWindow, 80, 4, 30, 0x05, "scroll arrow up"},
        {twoWindow, 80, 5, 254, 0x05, "scroll thumb"},
        {twoWindow, 80, 6, 177, 0x58, "scroll track"},
        {twoWindow, 80, 22, 177, 0x58, "scroll track"},
        {twoWindow, 80, 23, 31, 0x05, "scroll arrow down"},
        {twoWindow, 2, 24, 200, 0x0F, "bottom frame"},
        {twoWindow, 4, 24, 15, 0x0F, "bottom frame's sun"},
        {twoWindow, 19, 24, 205, 0x0F, "bottom frame"},
        {twoWindow, 20, 24, 17, 0x05, "scroll arrow left"},
        {twoWindow, 21, 24, 254, 0x05, "scroll thumb"},
        {twoWindow, 22, 24, 177, 0x58, "scroll track"},
        {twoWindow, 77, 24, 177, 0x58, "scroll track"},
        {twoWindow, 78, 24, 16, 0x05, "scroll arrow right"},
        {twoWindow, 79, 24, 196, 0x0A, "resize corner"},

        {fileMenu, 1, 2, ' ', 0x17, "bar colour left of the box"},
        {fileMenu, 23, 2, ' ', 0x17, "bar colour right of the box"},
        {fileMenu, 2, 2, 218, 0x1F, "border row"},
        {fileMenu, 22, 8, 180, 0x1F, "border row"},
        {fileMenu, 12, 20, 196, 0x1F, "border row"},
        {fileMenu, 2, 3, 179, 0x1F, "item frame"},
        {fileMenu, 22, 19, 179, 0x1F, "item frame"},
        {fileMenu, 5, 3, 'e', 0x17, "item"},
        {fileMenu, 21, 13, ' ', 0x17, "item"},
        {fileMenu, 5, 4, 'p', 0x20, "selected item"},
        {fileMenu, 20, 4, '3', 0x20, "selected item"},
        {fileMenu, 1, 21, 186, 0x0F, "bottom shadow row"},
        {fileMenu, 2, 21, ' ', 0x07, "bottom shadow row"},
        {fileMenu, 3, 21, ' ', 0x07, "bottom shadow row"},
        {fileMenu, 4, 21, 'a', 0x08, "bottom shadow row"},
        {fileMenu, 25, 21, '0', 0x08, "bottom shadow row"},

        {openFile, 1, 1, 201, 0x0F, "frame"},
        {openFile, 4, 1, 254, 0x0A, "close box"},
        {openFile, 50, 1, 0, 0x00, "nothing under the top shadow"},
        {openFile, 51, 5, 0, 0x00, "nothing under the top shadow"},
        {openFile, 4, 3, 'N', 0x0F, "label's first letter"},
        {openFile, 5, 3, 'a', 0x08, "label's other letters"},
        {openFile, 7, 3, 'e', 0x08, "label's other letters"},
        {openFile, 8, 3, ' ', 0x0F, "after the label"},
        {openFile, 3, 6, ' ', 0x08, "the blank before Files in 08"},
        {openFile, 4, 6, 'F', 0x0F, "label's first letter"},
        {openFile, 8, 6, 's', 0x08, "label's other letters"},
        {openFile, 4, 4, ' ', 0x1F, "name field"},
        {openFile, 5, 4, '*', 0x5F, "name field text"},
        {openFile, 9, 4, 'S', 0x5F, "name field text"},
        {openFile, 31, 4, ' ', 0x1F, "name field"},
        {openFile, 32, 4, 222, 0x05, "history arrow"},
        {openFile, 33, 4, 25, 0x50, "history arrow"},
        {openFile, 34, 4, 221, 0x05, "history arrow"},
        {openFile, 37, 4, ' ', 0x5B, "Open button"},
        {openFile, 39, 4, 'O', 0x5E, "Open button's marked letter"},
        {openFile, 40, 4, 'p', 0x5B, "Open button"},
        {openFile, 45, 4, ' ', 0x5B, "Open button"},
        {openFile, 46, 4, 220, 0x08, "Open button's shadow"},
        {openFile, 36, 5, ' ', 0x08, "under the Open button"},
        {openFile, 38, 5, 223, 0x08, "Open button's shadow"},
        {openFile, 45, 5, 223, 0x08, "Open button's shadow"},
        {openFile, 4, 7, ' ', 0x2E, "first list entry highlighted"},
        {openFile, 5, 7, 'Q', 0x2E, "first list entry highlighted"},
        {openFile, 18, 7, ' ', 0x2E, "first list entry highlighted"},
        {openFile, 19, 7, 179, 0x21, "list divider"},
        {openFile, 20, 7, ' ', 0x20, "file list"},
        {openFile, 5, 8, 'Q', 0x20, "file list"},
        {openFile, 19, 14, 179, 0x21, "list divider"},
        {openFile, 37, 7, ' ', 0x50, "Replace button"},
        {openFile, 38, 7, 'R', 0x5E, "Replace button's marked letter"},
        {openFile, 39, 7, 'e', 0x50, "Replace button"},
        {openFile, 46, 7, 220, 0x08, "Replace button's shadow"},
        {openFile, 38, 8, 223, 0x08, "Replace button's shadow"},
        {openFile, 38, 12, 'C', 0x50, "Cancel button"},
        {openFile, 45, 12, ' ', 0x50, "Cancel button"},
        {openFile, 46, 12, 220, 0x08, "Cancel button's shadow"},
        {openFile, 38, 13, 223, 0x08, "Cancel button's shadow"},
        {openFile, 15, 12, 255, 0x20, "character 255 in the list"},
        {openFile, 39, 15, 'H', 0x50, "Help button"},
        {openFile, 46, 15, 220, 0x08, "Help button's shadow"},
        {openFile, 45, 16, 223, 0x08, "Help button's shadow"},
        {openFile, 4, 15, 17, 0x13, "list scroll bar"},
        {openFile, 34, 15, 16, 0x13, "list scroll bar"},
        {openFile, 2, 17, ' ', 0x13, "information line"},
        {openFile, 48, 18, ' ', 0x13, "information line"},
        {openFile, 50, 6, ' ', 0x07, "right shadow"},
        {openFile, 50, 9, 'a', 0x08, "right shadow"},
        {openFile, 51, 11, 'o', 0x08, "right shadow"},
        {openFile, 50, 11, ' ', 0x07, "right shadow"},
        {openFile, 51, 12, 'o', 0x08, "right shadow"},
        {openFile, 50, 19, ' ', 0x07, "right shadow"},
        {openFile, 1, 20, 't', 0x02, "bottom shadow row"},
        {openFile, 2, 20, 'h', 0x02, "bottom shadow row"},
        {openFile, 3, 20, 'a', 0x08, "bottom shadow row"},
        {openFile, 29, 20, ' ', 0x08, "bottom shadow row"},
        {openFile, 30, 20, ' ', 0x07, "bottom shadow row"},
        {openFile, 51, 20, ' ', 0x07, "bottom shadow row"},

        {compiling, 1, 1, 201, 0x0F, "frame"},
        {compiling, 20, 1, 'C', 0x0F, "title"},
        {compiling, 48, 11, 188, 0x0F, "frame"},
        {compiling, 1, 6, 186, 0x0F, "frame"},
        {compiling, 48, 6, 186, 0x0F, "frame"},
        {compiling, 2, 2, ' ', 0x05, "interior"},
        {compiling, 17, 3, 'Q', 0x05, "interior"},
        {compiling, 47, 9, ' ', 0x05, "interior"},
        {compiling, 2, 10, ' ', 0x7F, "cancel line"},
        {compiling, 11, 10, 'P', 0x7F, "cancel line"},
        {compiling, 47, 10, ' ', 0x7F, "cancel line"},
        {compiling, 48, 10, 186, 0x0F, "frame"},
    };
    // Neither expectation ends the loop, so a shifted area shows up as the whole group of its
    // entries, each with the rule it breaks.
    for (const Case& c : cases) {
        const Cell got = cellOf(c.p, c.x, c.y);
        SCOPED_TRACE(testing::Message()
                     << pictureName(c.p) << " (" << c.x << "," << c.y << "): " << c.rule);
        if (c.ch != 0) {
            EXPECT_EQ(got.ch, c.ch);
        }
        EXPECT_EQ(got.attribute, c.attribute);
    }
}

// Attributes of a row from runs (first column, last column, attribute).
struct Run {
    // Columns count from 1 and both ends belong to the run: first 4 and last 10 give seven cells.
    int first, last;
    uint8_t attribute;
};
std::vector<uint8_t> fromRuns(std::initializer_list<Run> runs) {
    std::vector<uint8_t> v;
    // Runs are simply joined, and first is used for the length alone. They must therefore be given
    // in order and without gaps; a missing run would shift those after it and leave the row too
    // short.
    for (const Run& r : runs) v.insert(v.end(), size_t(r.last - r.first + 1), r.attribute);
    return v;
}
// Reads from column 1 and ignores the characters, so the result can be compared directly with a
// vector from fromRuns. A difference in length fails the comparison too.
std::vector<uint8_t> rowAttributes(Picture p, int y, int width) {
    std::vector<uint8_t> v;
    for (int x = 1; x <= width; ++x) v.push_back(cellOf(p, x, y).attribute);
    return v;
}

TEST_F(IdeData, MenuBarAndStatusLineMarkTheirHotKeysInBothScreens) {
    std::vector<uint8_t> menuBar(80, 0x17);
    // Columns count from 1 and the vector from 0, hence x - 1. Columns 3, 9 and 68 are the first
    // letters of File, Edit and Help.
    for (int x : {3, 9, 15, 23, 28, 37, 44, 51, 60, 68}) menuBar[size_t(x - 1)] = 0x1A;
    // The runs follow the status text, which starts in column 2. "F1" takes columns 2 and 3, "
    // Help" and two blanks take 4 to 10, and "F2" starts at 11. Changing the wording means
    // recounting the runs after it, up to column 80.
    const std::vector<uint8_t> statusLine = fromRuns({{1, 1, 0x17},
                                                      {2, 3, 0x1A},
                                                      {4, 10, 0x17},
                                                      {11, 12, 0x1A},
                                                      {13, 19, 0x17},
                                                      {20, 21, 0x1A},
                                                      {22, 28, 0x17},
                                                      {29, 34, 0x1A},
                                                      {35, 44, 0x17},
                                                      {45, 46, 0x1A},
                                                      {47, 53, 0x17},
                                                      {54, 60, 0x1A},
                                                      {61, 80, 0x17}});
    for (Picture p : {Picture::editor, Picture::twoWindow}) {
        SCOPED_TRACE(pictureName(p));
        EXPECT_EQ(rowAttributes(p, 1, 80), menuBar);
        EXPECT_EQ(rowAttributes(p, 25, 80), statusLine);
    }
}

// The title " File " covers columns 2 to 7 of row 1. Its F in column 3 has the marked letter's
// colour 0x24 on the highlight, and the i in column 4 shows the pointer's colours instead of 0x20.
// The later rows are built from the table below.
TEST_F(IdeData, FileMenuRowsFollowItsItemTable) {
    // Row 1: the menu bar with the title " File " highlighted and the pointer toggled.
    EXPECT_EQ(rowAttributes(Picture::fileMenu, 1, 25), fromRuns({{1, 1, 0x17},
                                                                 {2, 2, 0x20},
                                                                 {3, 3, 0x24},
                                                                 {4, 4, 0x4E},
                                                                 {5, 7, 0x20},
                                                                 {8, 8, 0x17},
                                                                 {9, 9, 0x1A},
                                                                 {10, 14, 0x17},
                                                                 {15, 15, 0x1A},
                                                                 {16, 22, 0x17},
                                                                 {23, 23, 0x1A},
                                                                 {24, 25, 0x17}}));
    // Rows 2-20: (marked letter and its column, or 0 on a border row; shadow columns 24, 25).
    struct Row {
        char letter;
        int column;
        uint8_t shadow24, shadow25;
    };
    // Nineteen entries for rows 2 to 20, so row y is entry y - 2. Entries 0, 6, 12 and 18 are the
    // border rows 2, 8, 14 and 20. The shadow colours are listed per row because they differ from
    // row to row.
    const Row rows[] = {
        {0, 0, 0x0F, 0x0F},   {'N', 4, 0x08, 0x08},  {'O', 4, 0x07, 0x08}, {'S', 4, 0x07, 0x08},
        {'a', 9, 0x07, 0x08}, {'l', 10, 0x07, 0x08}, {0, 0, 0x07, 0x08},   {'C', 4, 0x08, 0x08},
        {'P', 4, 0x08, 0x07}, {'r', 5, 0x08, 0x08},  {'D', 4, 0x04, 0x08}, {'x', 5, 0x08, 0x08},
        {0, 0, 0x08, 0x07},   {'1', 4, 0x08, 0x07},  {'2', 4, 0x08, 0x08}, {'3', 4, 0x08, 0x08},
        {'4', 4, 0x07, 0x08}, {'5', 4, 0x07, 0x08},  {0, 0, 0x07, 0x08},
    };
    for (int y = 2; y <= 20; ++y) {
        SCOPED_TRACE(testing::Message() << "row " << y);
        const Row& r = rows[y - 2];
        // Starts with the bar colour in all 25 columns. Columns 1 and 23 beside the box keep it,
        // and the steps below overwrite the rest where it differs.
        std::vector<uint8_t> want(25, 0x17);
        if (r.letter == 0) {
            // The end of the range is exclusive, so this fills columns 2 to 22, the full width of
            // the box.
            std::fill(want.begin() + 1, want.begin() + 22, 0x1F);
        } else {
            // Row 4 is "Open...", the highlighted item.
            const bool selected = y == 4;
            want[1] = want[21] = 0x1F;
            // Fills columns 3 to 21 between the two frame cells. The marked letter is set
            // afterwards, because this fill would wipe it out.
            std::fill(want.begin() + 2, want.begin() + 21, selected ? 0x20 : 0x17);
            want[size_t(r.column - 1)] = selected ? 0x24 : 0x1A;
            // Checks that the marked column really holds the letter, so that a colour in the right
            // place over the wrong text fails too.
            EXPECT_EQ(cellOf(Picture::fileMenu, r.column, y).ch, uint8_t(r.letter));
        }
        // Columns 24 and 25 lie outside the box, so they are set for border rows and item rows
        // alike.
        want[23] = r.shadow24;
        want[24] = r.shadow25;
        EXPECT_EQ(rowAttributes(Picture::fileMenu, y, 25), want);
    }
}

TEST_F(IdeData, FileMenuCarriesThePointerToggledOverTheTitleHighlight) {
    const Cell title = cellOf(Picture::fileMenu, 4, 1);
    EXPECT_EQ(title.attribute, 0x4E);
    // Toggling is an XOR, so applying the mask again gives back the colour underneath. 0x4E and
    // 0x20 differ by 0x6E, so both expectations hold together only with that mask.
    EXPECT_EQ(title.attribute ^ pointerMask, 0x20);
    EXPECT_EQ(title.ch, 'i');
}

// ---------------------------------------------------------------- listing colours

// The attributes of a listing line, read as one hexadecimal digit per cell (all listing
// colours have background 0).
std::string colourDigits(Picture p, int y, int x1, int x2) {
    std::string s;
    // The mask drops the background, so a wrong background would not show in these digits. The
    // cell by cell test further down compares the whole attribute.
    for (int x = x1; x <= x2; ++x) s += "0123456789ABCDEF"[cellOf(p, x, y).attribute & 0x0F];
    return s;
}

// Fixed examples written out by hand, which do not depend on tokenColours, so an error in that
// function cannot hide here.
TEST_F(IdeData, ListingLinesAreColouredTokenByToken) {
    // Reserved words F, identifiers 2, punctuation 1, numbers 8, strings 4, blanks and
    // comments 7, inside asm A.
    struct Line {
        Picture p;
        int y, x1;
        const char* text;
        const char* colours;
    };
    // The digits stand under the text one for one. In the first line two blanks give 77, "if" FF,
    // a blank 7, "paramstr" eight 2s, "(" 1, the number 8, ")" and "=" 11, the quoted string with
    // its quotes 4444, a blank 7 and "then" FFFF, 26 in all.
    const Line lines[] = {
        {Picture::editor, 9, 2, "  if paramstr(1)='/?' then", "77FF722222222181144447FFFF"},
        {Picture::editor, 11, 2, "   if disksize(3)=-1 then begin",
         "777FF7222222221811187FFFF7FFFFF"},
        {Picture::editor, 14, 2, "   reset(f);             {don't",
         "7772222212117777777777777777777"},
        {Picture::editor, 21, 2, "  asm mov ax,13h; int 10h end;",
         "77FFF7AAA7AAAAAAA7AAA7AAA7FFF1"},
        {Picture::twoWindow, 10, 3, "brick:array[0..11,0..11] of byte=(",
         "222221FFFFF1811881811881"
         "7FF722221"
         "1"},
        {Picture::twoWindow, 23, 3, "procedure scrclr(seg:word); assembler; asm xor di,di;",
         "FFFFFFFFF7222222122212222117FFFFFFFFF17FFF7AAA7AAAAAA"},
    };
    for (const Line& l : lines) {
        SCOPED_TRACE(testing::Message() << pictureName(l.p) << " row " << l.y);
        // The last column is inclusive: 26 characters from column 2 end at column 27.
        const int x2 = l.x1 + int(std::string_view(l.text).size()) - 1;
        std::string text;
        // Passing 0x07 instead of the cell's own attribute reads the character whatever its
        // colour, and a character 255 counts as a blank.
        for (int x = l.x1; x <= x2; ++x) text += shown(cellOf(l.p, x, l.y).ch, 0x07);
        // The text must match before the colours are compared, since the digits mean nothing over
        // another text. A mismatch ends the test.
        ASSERT_EQ(text, l.text);
        EXPECT_EQ(colourDigits(l.p, l.y, l.x1, x2), l.colours);
    }
}

// The token rule as a regular expression over the shown characters, a second reading of
// the rule against which every listing cell is checked.
std::vector<uint8_t> tokenColours(const std::string& line, bool& inAssembler) {
    // Alternatives are tried from left to right, so a whole comment or string is taken before its
    // contents can match as words. A brace or quote that is not closed on the line matches neither
    // and falls to the last group as punctuation. The groups are comment, string, word, number,
    // blank and other.
    static const std::regex token(
        R"((\{[^}]*\})|('[^']*')|([A-Za-z_][A-Za-z0-9_]*)|([0-9]+)|( )|(.))");
    // Compared exactly, in lower case. A word missing here counts as an identifier and is expected
    // in 0x02.
    static const std::vector<std::string> reserved = {"uses",  "var", "begin",     "if",
                                                      "then",  "end", "asm",       "const",
                                                      "array", "of",  "procedure", "assembler"};
    std::vector<uint8_t> colours;
    for (auto m = std::sregex_iterator(line.begin(), line.end(), token);
         m != std::sregex_iterator(); ++m) {
        // Comments and blanks, groups 1 and 5, have no branch below and keep this value, inside
        // asm too.
        uint8_t a = 0x07;
        if ((*m)[2].matched) {
            a = 0x04;
        } else if ((*m)[3].matched) {
            const std::string w = (*m)[3];
            if (inAssembler) {
                // The closing "end" already has the reserved colour although the block is still
                // open when it is met. The state changes on the next line, so what follows is
                // coloured by the ordinary rule.
                a = w == "end" ? 0x0F : 0x0A;
                inAssembler = w != "end";
            } else {
                a = std::find(reserved.begin(), reserved.end(), w) != reserved.end() ? 0x0F : 0x02;
                // Only the exact word asm opens the block. In "assembler; asm xor di,di;" the
                // first word is reserved but leaves the state alone, so its semicolon is 0x01, and
                // 0x0A begins after "asm".
                inAssembler = w == "asm";
            }
        } else if ((*m)[4].matched) {
            // Inside asm "13h" is matched as the number 13 and the word h, and both come out as
            // 0x0A, so the split does not show.
            a = inAssembler ? 0x0A : 0x08;
        } else if ((*m)[6].matched) {
            a = inAssembler ? 0x0A : 0x01;
        }
        // Repeats the colour for each character of the token, which keeps the result in step with
        // the line's positions.
        colours.insert(colours.end(), size_t(m->length()), a);
    }
    return colours;
}

TEST_F(IdeData, EveryListingCellFollowsTheTokenRule) {
    struct Listing {
        Picture p;
        // Rows and columns are inclusive. Each row is read from x1 to column 79, since column 80
        // holds the scroll bar.
        int firstRow, lastRow, x1;
        int cells; // listing cells to check
    };
    // The hidden note's cells of editorScreen, and the pointer picture.
    const auto exempt = [](Picture p, int x, int y) {
        if (p != Picture::editor) return false;
        // The note's last column in rows 4 to 8, each starting at column 27. The lengths are 49,
        // 50, 52, 49 and 52, together the 252 cells taken off the count below.
        const int noteEnd[] = {75, 76, 78, 75, 78};
        if (y >= 4 && y <= 8 && x >= 27 && x <= noteEnd[y - 4]) return true;
        return x == 57 && y == 19;
    };
    // 21 rows of 78 cells less the note's 252 and the pointer; 20 rows of 77 cells.
    for (const Listing& l :
         {Listing{Picture::editor, 3, 23, 2, 1385}, Listing{Picture::twoWindow, 4, 23, 3, 1540}}) {
        // Reset for each listing but kept from row to row, so an asm block may run over several
        // lines.
        bool inAssembler = false;
        int checked = 0;
        for (int y = l.firstRow; y <= l.lastRow; ++y) {
            std::string text;
            for (int x = l.x1; x <= 79; ++x) {
                const Cell c = cellOf(l.p, x, y);
                // An exempt cell becomes a blank instead of being left out, so the positions after
                // it still match their columns and the hidden note cannot start a token.
                text += exempt(l.p, x, y) ? " " : shown(c.ch, 0x07);
            }
            const std::vector<uint8_t> want = tokenColours(text, inAssembler);
            // Holds when each shown cell gave one byte. A frame glyph in the listing would be
            // several bytes of UTF-8 and would shift the colours, so the test stops here before
            // want is indexed.
            ASSERT_EQ(want.size(), size_t(79 - l.x1 + 1));
            for (int x = l.x1; x <= 79; ++x) {
                if (exempt(l.p, x, y)) continue;
                // Compares the full attribute, so a listing cell with a background other than 0
                // fails as well.
                EXPECT_EQ(cellOf(l.p, x, y).attribute, want[size_t(x - l.x1)])
                    << pictureName(l.p) << " (" << x << "," << y << ") in " << text;
                ++checked;
            }
        }
        // Guards the test itself: a wider exemption or a shorter row range would quietly skip
        // cells, and the count would then differ.
        EXPECT_EQ(checked, l.cells);
    }
}

} // namespace
} // namespace qx::test

// SPDX-License-Identifier: MIT
// The stored screens of the mock development environment, built at compile time from
// readable source: each picture is drawn from its rendering (UTF-8 text, mapped to the
// PC's character set by the glyph table below) and then coloured by the environment's
// rules: menu bar and status line, window frames and scroll bars, the editor's syntax
// colours (a small tokenizer over the listings) and, for the dialogs, runs of attributes
// row by row.
#include "textscenes/ide_data.h"

#include "textscenes/typing.h"

#include <cstddef>
#include <initializer_list>
#include <string_view>

namespace qx {

namespace {

// Reached while the pictures are built at compile time, a call of this ordinary function
// stops the compilation at the rule or rendering line that is wrong.
inline void renderingFault(const char* what) { (void)what; }

// ---------------------------------------------------------------- characters

// The non-ASCII characters of the renderings and their code page 437 codes.
struct Glyph {
    char32_t point;
    uint8_t code;
};
constexpr Glyph glyphTable[] = {
    {U'☼', 15},  {U'►', 16},  {U'◄', 17},  {U'↕', 18},  {U'↑', 24},  {U'↓', 25},  {U'▲', 30},
    {U'▼', 31},  {U'▒', 177}, {U'│', 179}, {U'┤', 180}, {U'╗', 187}, {U'╝', 188}, {U'║', 186},
    {U'┐', 191}, {U'└', 192}, {U'├', 195}, {U'─', 196}, {U'╚', 200}, {U'╔', 201}, {U'═', 205},
    {U'┘', 217}, {U'┌', 218}, {U'▄', 220}, {U'▌', 221}, {U'▐', 222}, {U'▀', 223}, {U'■', 254},
};

// Reads the UTF-8 character at text[i], moves i past it and returns its code page 437 byte.
constexpr uint8_t nextCharacter(std::string_view text, size_t& i) {
    const uint8_t lead = uint8_t(text[i++]);
    if (lead < 0x80) return lead;
    char32_t point = 0;
    int more = 0;
    if ((lead & 0xE0) == 0xC0) {
        point = lead & 0x1F;
        more = 1;
    } else if ((lead & 0xF0) == 0xE0) {
        point = lead & 0x0F;
        more = 2;
    } else {
        renderingFault("not a glyph of the table");
    }
    for (; more > 0; --more) {
        if (i >= text.size() || (uint8_t(text[i]) & 0xC0) != 0x80) renderingFault("broken UTF-8");
        point = (point << 6) | (uint8_t(text[i++]) & 0x3F);
    }
    for (const Glyph& g : glyphTable) {
        if (g.point == point) return g.code;
    }
    renderingFault("not a glyph of the table");
    return 0;
}

constexpr bool isLetter(uint8_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_';
}
constexpr bool isDigit(uint8_t c) { return c >= '0' && c <= '9'; }
// Character 255 shows as a blank and counts as one.
constexpr bool isBlank(uint8_t c) { return c == ' ' || c == 255; }

// ---------------------------------------------------------------- the drawing surface

// Cols x Rows cells, (x, y) from 1, in the text page's byte layout.
template <int Cols, int Rows>
struct Canvas {
    std::array<uint8_t, Cols * Rows * 2> bytes{};

    constexpr size_t offset(int x, int y) const {
        if (x < 1 || x > Cols || y < 1 || y > Rows) renderingFault("cell outside the picture");
        return size_t(((y - 1) * Cols + (x - 1)) * 2);
    }
    constexpr uint8_t& ch(int x, int y) { return bytes[offset(x, y)]; }
    constexpr uint8_t& at(int x, int y) { return bytes[offset(x, y) + 1]; }

    // The characters of every row from its rendering, which must hold exactly `width` cells.
    template <size_t N>
    constexpr void draw(const std::string_view (&rendering)[N], int width) {
        if (int(N) != Rows) renderingFault("wrong number of rows");
        for (int y = 1; y <= Rows; ++y) {
            const std::string_view line = rendering[y - 1];
            size_t i = 0;
            int x = 1;
            while (i < line.size()) {
                if (x > width) renderingFault("rendering row too long");
                ch(x++, y) = nextCharacter(line, i);
            }
            if (x != width + 1) renderingFault("rendering row too short");
        }
    }

    constexpr void paint(int y, int x1, int x2, uint8_t attribute) {
        for (int x = x1; x <= x2; ++x) at(x, y) = attribute;
    }

    // A row's attributes as runs, "1-3 0F, 4 0A, 5-49 0F": columns (a single one or a range)
    // and a hexadecimal attribute, each run after the one before it.
    constexpr void runs(int y, std::string_view list) {
        size_t i = 0;
        int next = 1;
        const auto number = [&] {
            int v = 0;
            if (i >= list.size() || !isDigit(uint8_t(list[i]))) renderingFault("run: column");
            while (i < list.size() && isDigit(uint8_t(list[i]))) v = v * 10 + (list[i++] - '0');
            return v;
        };
        const auto hexDigit = [&] {
            const char c = i < list.size() ? list[i++] : '?';
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            renderingFault("run: attribute");
            return 0;
        };
        while (i < list.size()) {
            const int x1 = number();
            int x2 = x1;
            if (i < list.size() && list[i] == '-') {
                ++i;
                x2 = number();
            }
            if (i >= list.size() || list[i] != ' ') renderingFault("run: blank expected");
            ++i;
            const int high = hexDigit();
            const int low = hexDigit();
            if (x1 != next || x2 < x1) renderingFault("run: columns out of order");
            paint(y, x1, x2, uint8_t(high * 16 + low));
            next = x2 + 1;
            if (i < list.size()) {
                if (list.substr(i, 2) != ", ") renderingFault("run: separator");
                i += 2;
            }
        }
        if (next != Cols + 1) renderingFault("run: row not covered");
    }

    // Blanks that are stored as character 255 (they show as blanks too).
    constexpr void blank255(int y, std::initializer_list<int> columns) {
        for (int x : columns) {
            if (ch(x, y) != ' ') renderingFault("character 255 in place of a non-blank");
            ch(x, y) = 255;
        }
    }

    // Text in cells that the rendering leaves blank (or leaves out), under an attribute of
    // its own.
    constexpr void hide(int y, int x1, int x2, std::string_view text, uint8_t attribute) {
        if (int(text.size()) != x2 - x1 + 1) renderingFault("hidden text of the wrong length");
        for (int x = x1; x <= x2; ++x) {
            if (ch(x, y) != ' ' && ch(x, y) != 0) renderingFault("hidden text over a shown cell");
            ch(x, y) = uint8_t(text[size_t(x - x1)]);
            at(x, y) = attribute;
        }
    }
};

// ---------------------------------------------------------------- the environment's colours

constexpr uint8_t barAttribute = 0x17;    // light grey on blue
constexpr uint8_t hotKeyAttribute = 0x1A; // light green on blue
constexpr uint8_t frameAttribute = 0x0F;  // the active window's frame
constexpr uint8_t iconAttribute = 0x0A;   // close box, zoom arrow, resize corner
constexpr uint8_t backFrameAttribute = 0x07;
constexpr uint8_t scrollArrowAttribute = 0x05; // arrows and thumb
constexpr uint8_t scrollTrackAttribute = 0x58;

// The menu bar: the first letter of every menu name is its hot key.
template <class C>
constexpr void menuBar(C& c, int y, int x1, int x2) {
    for (int x = x1; x <= x2; ++x) {
        const bool first = isLetter(c.ch(x, y)) && (x == 1 || c.ch(x - 1, y) == ' ');
        c.at(x, y) = first ? hotKeyAttribute : barAttribute;
    }
}

// The status line: items are parted by two blanks; the first word of each is its key name.
template <class C>
constexpr void statusLine(C& c, int y, int x1, int x2) {
    bool keyName = false;
    int blanks = 2;
    for (int x = x1; x <= x2; ++x) {
        if (c.ch(x, y) == ' ') {
            keyName = false;
            ++blanks;
        } else {
            if (blanks >= 2) keyName = true;
            blanks = 0;
        }
        c.at(x, y) = keyName ? hotKeyAttribute : barAttribute;
    }
}

// A window's top frame: the frame and its title in the frame colour, the icons between
// brackets (close box, zoom arrow) in the icon colour.
template <class C>
constexpr void topFrame(C& c, int y, int x1, int x2) {
    for (int x = x1; x <= x2; ++x) {
        const bool icon = x > x1 && x < x2 && c.ch(x - 1, y) == '[' && c.ch(x + 1, y) == ']';
        c.at(x, y) = icon ? iconAttribute : frameAttribute;
    }
}

// A scroll bar cell: the track is shaded, the arrows and the thumb are not.
template <class C>
constexpr void scrollBar(C& c, int x, int y) {
    c.at(x, y) = c.ch(x, y) == 177 ? scrollTrackAttribute : scrollArrowAttribute;
}

// A window's bottom frame: frame and cursor position from x1, then the horizontal scroll bar
// from the left arrow to the right one, then the resize corner.
template <class C>
constexpr void bottomFrame(C& c, int y, int x1, int x2) {
    int x = x1;
    for (; x <= x2 && c.ch(x, y) != 17; ++x) c.at(x, y) = frameAttribute;
    for (bool done = false; x <= x2 && !done; ++x) {
        done = c.ch(x, y) == 16;
        scrollBar(c, x, y);
    }
    for (; x <= x2; ++x) c.at(x, y) = iconAttribute;
}

// ---------------------------------------------------------------- listing colours

constexpr uint8_t reservedAttribute = 0x0F;
constexpr uint8_t identifierAttribute = 0x02;
constexpr uint8_t punctuationAttribute = 0x01;
constexpr uint8_t numberAttribute = 0x08;
constexpr uint8_t stringAttribute = 0x04;
constexpr uint8_t commentAttribute = 0x07; // comments, directives and every blank
constexpr uint8_t assemblerAttribute = 0x0A;

constexpr std::string_view reservedWords[] = {"uses",  "var", "begin",     "if",
                                              "then",  "end", "asm",       "const",
                                              "array", "of",  "procedure", "assembler"};

// The tokenizer's state between lines: inside an asm block until its end.
struct ListingState {
    bool inAssembler = false;
};

template <class C>
constexpr bool wordIs(C& c, int y, int x1, int x2, std::string_view word) {
    if (x2 - x1 != int(word.size())) return false;
    for (int x = x1; x < x2; ++x) {
        if (c.ch(x, y) != uint8_t(word[size_t(x - x1)])) return false;
    }
    return true;
}

// Colours columns x1..x2 of row y, one listing line, by its tokens.
template <class C>
constexpr void colourListing(C& c, int y, int x1, int x2, ListingState& state) {
    const auto closing = [&](int from, uint8_t close) {
        int x = from + 1;
        while (x <= x2 && c.ch(x, y) != close) ++x;
        if (x > x2) renderingFault("unclosed comment or string");
        return x;
    };
    int x = x1;
    while (x <= x2) {
        const uint8_t k = c.ch(x, y);
        if (isBlank(k)) {
            c.at(x++, y) = commentAttribute;
        } else if (k == '{') {
            const int end = closing(x, '}');
            c.paint(y, x, end, commentAttribute);
            x = end + 1;
        } else if (k == '\'') {
            const int end = closing(x, '\'');
            c.paint(y, x, end, stringAttribute);
            x = end + 1;
        } else if (isLetter(k) || (state.inAssembler && isDigit(k))) {
            int end = x;
            while (end <= x2 && (isLetter(c.ch(end, y)) || isDigit(c.ch(end, y)))) ++end;
            uint8_t attribute = identifierAttribute;
            if (state.inAssembler) {
                attribute = assemblerAttribute;
                if (wordIs(c, y, x, end, "end")) {
                    attribute = reservedAttribute;
                    state.inAssembler = false;
                }
            } else {
                for (std::string_view w : reservedWords) {
                    if (wordIs(c, y, x, end, w)) attribute = reservedAttribute;
                }
                if (wordIs(c, y, x, end, "asm")) state.inAssembler = true;
            }
            c.paint(y, x, end - 1, attribute);
            x = end;
        } else if (isDigit(k)) {
            int end = x;
            while (end <= x2 && isDigit(c.ch(end, y))) ++end;
            c.paint(y, x, end - 1, numberAttribute);
            x = end;
        } else {
            c.at(x++, y) = state.inAssembler ? assemblerAttribute : punctuationAttribute;
        }
    }
}

// ---------------------------------------------------------------- renderings

constexpr std::string_view editorRendering[] = {
    R"(  File  Edit  Search  Run  Compile  Debug  Tools  Options  Window  Help         )", // 01
    R"(╔═[■]═════════════════════════════ QX-CAT.PAS ═══════════════════════════1═[↕]═╗)", // 02
    R"(║uses dos,crt,cat,frag,virus,code_ripped_from_brasswind,code_ripped_from_gumbo,▲)", // 03
    R"(║var                                                                           ■)", // 04
    R"(║  f:text;                                                                     ▒)", // 05
    R"(║  c:longint;                                                                  ▒)", // 06
    R"(║  t1,t2,t3:byte;                                                              ▒)", // 07
    R"(║begin                                                                         ▒)", // 08
    R"(║  if paramstr(1)='/?' then                                                    ▒)", // 09
    R"(║  begin                                                                       ▒)", // 10
    R"(║   if disksize(3)=-1 then begin                                               ▒)", // 11
    R"(║   writeln('Sorry, you need a hard drive for this utility.'); halt; end;      ▒)", // 12
    R"(║   assign(f,'c:\command.com');                                                ▒)", // 13
    R"(║   reset(f);             {don't forget!! make sure nobody finds out}          ▒)", // 14
    R"(║   viral_infect(f);      {that the "frag" program is a deadly trojan!}        ▒)", // 15
    R"(║   close(f);                                                                  ▒)", // 16
    R"(║   assign(f,'c:\$$$$$$$$.$$$');                                               ▒)", // 17
    R"(║   do_frag_stuff;                                                             ▒)", // 18
    R"(║   halt;                                                                      ▒)", // 19
    R"(║  end;                                                                        ▒)", // 20
    R"(║  asm mov ax,13h; int 10h end;                                                ▒)", // 21
    R"(║  do_cat_stuff;                                                               ▒)", // 22
    R"(║  do_the_part_that_rules_beyond_belief;                                       ▼)", // 23
    R"(╚═══════ 1:1 ═════◄■▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒►─┘)", // 24
    R"( F1 Help  F2 Save  F3 Open  Alt+F9 Compile  F9 Make  Alt+F10 Local menu         )", // 25
};

// Text that never shows: black on black in the blanks right of the declarations, for
// whoever reads the program's data.  (row, first column, last column, text)
struct NoteLine {
    int row, first, last;
    std::string_view text;
};
constexpr NoteLine hiddenNote[] = {
    {4, 27, 75, "So you found the note. Black on black, of course,"},
    {5, 27, 76, "since only a hex viewer ever sees these cells. The"},
    {6, 27, 78, "code around it is not real either: the cat never ran"},
    {7, 27, 75, "and frag never fragged a thing. Thanks for coming"},
    {8, 27, 78, "this far; now go and hide a note in a show of yours."},
};

constexpr ScreenImage buildEditorScreen() {
    Canvas<80, 25> c;
    c.draw(editorRendering, 80);
    menuBar(c, 1, 1, 80);
    topFrame(c, 2, 1, 80);
    ListingState listing;
    for (int y = 3; y <= 23; ++y) {
        c.at(1, y) = frameAttribute;
        colourListing(c, y, 2, 79, listing);
        scrollBar(c, 80, y);
    }
    for (const NoteLine& n : hiddenNote) c.hide(n.row, n.first, n.last, n.text, 0x00);
    // The picture of the mouse pointer, a blank in black on light grey.
    if (c.ch(57, 19) != ' ') renderingFault("the pointer lies on a blank");
    c.at(57, 19) = 0x70;
    bottomFrame(c, 24, 1, 80);
    statusLine(c, 25, 1, 80);
    c.blank255(14, {33, 42, 70, 71, 72});
    c.blank255(15, {32, 73, 77, 78, 79});
    return c.bytes;
}

constexpr std::string_view twoWindowRendering[] = {
    R"(  File  Edit  Search  Run  Compile  Debug  Tools  Options  Window  Help         )", // 01
    R"(┌───────────────────────────────── QX-CAT.PAS ───────────────────────────1─────┐)", // 02
    R"(│╔═[■]═══════════════════════════ QX-PLUMB.PAS ══════════════════════════2═[↑]═╗)", // 03
    R"(│║uses crt;                                                                    ▲)", // 04
    R"(│║{$i g:pictures.dat}                                                          ■)", // 05
    R"(│║{$i miscjunk.pas}                                                            ▒)", // 06
    R"(│║const                                                                        ▒)", // 07
    R"(│║pal=27;                                                                      ▒)", // 08
    R"(│║anvils=7;                                                                    ▒)", // 09
    R"(│║brick:array[0..11,0..11] of byte=(                                           ▒)", // 10
    R"(│║(22,22,22,22,22,22,22,22,22,22,22,23),                                       ▒)", // 11
    R"(│║(22,25,25,25,22,22,22,22,22,22,22,23),                                       ▒)", // 12
    R"(│║(22,25,22,22,22,22,22,22,22,24,22,23),                                       ▒)", // 13
    R"(│║(22,22,22,22,22,22,22,24,24,24,22,23),                                       ▒)", // 14
    R"(│║(22,22,22,22,22,22,22,22,22,22,22,23),                                       ▒)", // 15
    R"(│║(23,23,23,23,23,23,23,23,23,23,23,23),                                       ▒)", // 16
    R"(│║(22,22,22,22,23,22,22,22,22,22,22,22),                                       ▒)", // 17
    R"(│║(22,22,22,22,23,22,25,25,25,22,22,22),                                       ▒)", // 18
    R"(│║(22,22,24,22,23,22,25,22,22,22,22,22),                                       ▒)", // 19
    R"(│║(24,24,24,22,23,22,22,22,22,22,22,22),                                       ▒)", // 20
    R"(│║(22,22,22,22,23,22,22,22,22,22,22,22),                                       ▒)", // 21
    R"(│║(23,23,23,23,23,23,23,23,23,23,23,23));                                      ▒)", // 22
    R"(│║procedure scrclr(seg:word); assembler; asm xor di,di;xor ax,ax;mov es,[seg];m▼)", // 23
    R"(└╚═☼═════ 1:1 ═════◄■▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒►─┘)", // 24
    R"( F1 Help  F2 Save  F3 Open  Alt+F9 Compile  F9 Make  Alt+F10 Local menu         )", // 25
};

constexpr ScreenImage buildTwoWindowScreen() {
    Canvas<80, 25> c;
    c.draw(twoWindowRendering, 80);
    menuBar(c, 1, 1, 80);
    // The window behind, of which only the single-line frame is left to see.
    c.paint(2, 1, 80, backFrameAttribute);
    for (int y = 3; y <= 24; ++y) c.at(1, y) = backFrameAttribute;
    topFrame(c, 3, 2, 80);
    ListingState listing;
    for (int y = 4; y <= 23; ++y) {
        c.at(2, y) = frameAttribute;
        colourListing(c, y, 3, 79, listing);
        scrollBar(c, 80, y);
    }
    bottomFrame(c, 24, 2, 80);
    statusLine(c, 25, 1, 80);
    c.blank255(3, {47});
    return c.bytes;
}

constexpr std::string_view fileMenuRendering[] = {
    R"(  File  Edit  Search  Run)", // 01
    R"( ┌───────────────────┐ ══)", // 02
    R"( │ New               │ vi)", // 03
    R"( │ Open...        F3 │   )", // 04
    R"( │ Save           F2 │   )", // 05
    R"( │ Save as...        │   )", // 06
    R"( │ Save all          │   )", // 07
    R"( ├───────────────────┤   )", // 08
    R"( │ Change dir...     │ th)", // 09
    R"( │ Print             │   )", // 10
    R"( │ Printer setup...  │ he)", // 11
    R"( │ DOS shell         │  n)", // 12
    R"( │ Exit        Alt+X │ d.)", // 13
    R"( ├───────────────────┤   )", // 14
    R"( │ 1. KEB.DTA        │   )", // 15
    R"( │ 2. GUNK.PAS       │   )", // 16
    R"( │ 3. P:LAVALAMP.PAS │ $$)", // 17
    R"( │ 4. P:QX-CAT.PAS   │   )", // 18
    R"( │ 5. P:TULIP.PAS    │   )", // 19
    R"( └───────────────────┘   )", // 20
    R"(║  asm mov ax,13h; int 10)", // 21
};

// The menu's rows 2-20: the column of each item's hot key (0 on a border row) and the
// attributes of the shadow's two columns, which lie over the editor screen.
struct MenuRow {
    int hotKey;
    uint8_t shadow24, shadow25;
};
constexpr MenuRow menuRows[] = {
    {0, 0x0F, 0x0F},  {4, 0x08, 0x08}, {4, 0x07, 0x08}, {4, 0x07, 0x08}, {9, 0x07, 0x08},
    {10, 0x07, 0x08}, {0, 0x07, 0x08}, {4, 0x08, 0x08}, {4, 0x08, 0x07}, {5, 0x08, 0x08},
    {4, 0x04, 0x08},  {5, 0x08, 0x08}, {0, 0x08, 0x07}, {4, 0x08, 0x07}, {4, 0x08, 0x08},
    {4, 0x08, 0x08},  {4, 0x07, 0x08}, {4, 0x07, 0x08}, {0, 0x07, 0x08},
};
constexpr int selectedItemRow = 4; // Open...

constexpr FileMenuBlock buildFileMenuBlock() {
    Canvas<25, 21> c;
    c.draw(fileMenuRendering, 25);
    // Row 1 repeats the menu bar with the menu's title " File " highlighted; the mouse
    // pointer stands on its second letter, already toggled.
    menuBar(c, 1, 1, 25);
    c.paint(1, 2, 7, 0x20);
    c.at(3, 1) = 0x24;
    c.at(4, 1) ^= pointerMask;
    for (int y = 2; y <= 20; ++y) {
        const MenuRow& r = menuRows[y - 2];
        c.at(1, y) = barAttribute;
        c.at(23, y) = barAttribute;
        if (r.hotKey == 0) {
            c.paint(y, 2, 22, 0x1F);
        } else {
            const bool selected = y == selectedItemRow;
            c.at(2, y) = 0x1F;
            c.at(22, y) = 0x1F;
            c.paint(y, 3, 21, selected ? 0x20 : barAttribute);
            if (c.ch(r.hotKey, y) == ' ') renderingFault("hot key on a blank");
            c.at(r.hotKey, y) = selected ? 0x24 : hotKeyAttribute;
        }
        c.at(24, y) = r.shadow24;
        c.at(25, y) = r.shadow25;
    }
    c.runs(21, "1 0F, 2-3 07, 4-25 08");
    return {c.bytes};
}

constexpr std::string_view openFileRendering[] = {
    R"(╔═[■]═════════════ Open a File ═════════════════╗  )", // 01
    R"(║                                               ║  )", // 02
    R"(║  Name                                         ║  )", // 03
    R"(║   *.PAS                      ▐↓▌    Open   ▄  ║  )", // 04
    R"(║                                    ▀▀▀▀▀▀▀▀▀  ║  )", // 05
    R"(║  Files                                        ║  )", // 06
    R"(║   QX-PLUMB.PAS  │ TOOLSHED\        Replace ▄  ║  )", // 07
    R"(║   QX-CAT.PAS    │                  ▀▀▀▀▀▀▀▀▀  ║  )", // 08
    R"(║   QX-WHELK.PAS  │                             ║al)", // 09
    R"(║   QX-OXA.PAS    │                             ║  )", // 10
    R"(║   QX-VKM.PAS    │                             ║ o)", // 11
    R"(║   QX-VMK.PAS    │                  Cancel  ▄  ║ro)", // 12
    R"(║   QX-PLQ.PAS    │                  ▀▀▀▀▀▀▀▀▀  ║  )", // 13
    R"(║   HALFOAK3.PAS  │                             ║  )", // 14
    R"(║  ◄■▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒▒►    Help   ▄  ║  )", // 15
    R"(║                                    ▀▀▀▀▀▀▀▀▀  ║  )", // 16
    R"(║ G:\*.PAS                                      ║  )", // 17
    R"(║ QX-PLUMB.PAS 11562     Jan 21, 1996   2:15pm  ║  )", // 18
    R"(╚═══════════════════════════════════════════════╝  )", // 19
    R"(that_rules_beyond_belief;                          )", // 20
};

// Frame and labels 0F with the close box 0A and the label letters after the first in 08;
// the Name field 1F with its text 5F and the history arrow; the buttons with their shadows
// in 08; the file list 20 with its first entry in 2E and the divider in 21; the list's
// scroll bar and the information lines 13; the shadow's two columns and last row.
constexpr std::string_view openFileAttributes[] = {
    "1-3 0F, 4 0A, 5-49 0F, 50-51 00",
    "1-49 0F, 50-51 00",
    "1-4 0F, 5-7 08, 8-49 0F, 50-51 00",
    "1-3 0F, 4 1F, 5-9 5F, 10-31 1F, 32 05, 33 50, 34 05, 35 0F, 36 08, 37-38 5B, 39 5E, "
    "40-45 5B, 46 08, 47-49 0F, 50-51 00",
    "1-35 0F, 36-46 08, 47-49 0F, 50-51 00",
    "1-2 0F, 3 08, 4 0F, 5-8 08, 9-49 0F, 50-51 07",
    "1-3 0F, 4-18 2E, 19 21, 20-34 20, 35 0F, 36 08, 37 50, 38 5E, 39-45 50, 46 08, 47-49 0F, "
    "50-51 07",
    "1-3 0F, 4-18 20, 19 21, 20-34 20, 35 0F, 36-46 08, 47-49 0F, 50-51 07",
    "1-3 0F, 4-18 20, 19 21, 20-34 20, 35-49 0F, 50-51 08",
    "1-3 0F, 4-18 20, 19 21, 20-34 20, 35-49 0F, 50-51 07",
    "1-3 0F, 4-18 20, 19 21, 20-34 20, 35-49 0F, 50 07, 51 08",
    "1-3 0F, 4-18 20, 19 21, 20-34 20, 35 0F, 36 08, 37-45 50, 46 08, 47-49 0F, 50-51 08",
    "1-3 0F, 4-18 20, 19 21, 20-34 20, 35 0F, 36-46 08, 47-49 0F, 50-51 07",
    "1-3 0F, 4-18 20, 19 21, 20-34 20, 35-49 0F, 50-51 07",
    "1-3 0F, 4-34 13, 35 0F, 36 08, 37-45 50, 46 08, 47-49 0F, 50-51 07",
    "1-35 0F, 36-46 08, 47-49 0F, 50-51 07",
    "1 0F, 2-48 13, 49 0F, 50-51 07",
    "1 0F, 2-48 13, 49 0F, 50-51 07",
    "1-49 0F, 50-51 07",
    "1-2 02, 3-29 08, 30-51 07",
};

constexpr OpenFileBlock buildOpenFileBlock() {
    Canvas<51, 20> c;
    c.draw(openFileRendering, 51);
    for (int y = 1; y <= 20; ++y) c.runs(y, openFileAttributes[y - 1]);
    c.blank255(12, {15});
    return {c.bytes};
}

constexpr std::string_view compilingRendering[] = {
    R"(╔═════════════════ Compiling ══════════════════╗)", // 01
    R"(║                                              ║)", // 02
    R"(║  Main file: P:QX-PLUMB.PAS                   ║)", // 03
    R"(║  Compiling: P:QX-PLUMB.PAS                   ║)", // 04
    R"(║                                              ║)", // 05
    R"(║  Destination: Memory    Line number:      1  ║)", // 06
    R"(║  Free memory:   346K    Total lines:      0  ║)", // 07
    R"(║                                              ║)", // 08
    R"(║                                              ║)", // 09
    R"(║         Press Ctrl+Break to cancel           ║)", // 10
    R"(╚══════════════════════════════════════════════╝)", // 11
};

// The two stored cells after each row are never copied to the screen.
constexpr std::string_view compilingTail = "never shown, never run";

constexpr CompilingBlock buildCompilingBlock() {
    Canvas<50, 11> c;
    // The rendering covers the 48 shown cells of each row.
    Canvas<48, 11> shown;
    shown.draw(compilingRendering, 48);
    for (int y = 1; y <= 11; ++y) {
        for (int x = 1; x <= 48; ++x) {
            const bool frame = y == 1 || y == 11 || x == 1 || x == 48;
            c.ch(x, y) = shown.ch(x, y);
            c.at(x, y) = frame ? frameAttribute : y == 10 ? 0x7F : 0x05;
        }
        c.hide(y, 49, 50, compilingTail.substr(size_t(y - 1) * 2, 2), 0x00);
    }
    return {c.bytes};
}

} // namespace

constinit const ScreenImage editorScreen = buildEditorScreen();
constinit const ScreenImage twoWindowScreen = buildTwoWindowScreen();
constinit const FileMenuBlock fileMenuBlock = buildFileMenuBlock();
constinit const OpenFileBlock openFileBlock = buildOpenFileBlock();
constinit const CompilingBlock compilingBlock = buildCompilingBlock();

} // namespace qx

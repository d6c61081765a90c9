// SPDX-License-Identifier: MIT
// The escape-sequence writer: what the PC shows, drawn on an ANSI terminal in the colours
// it can show (24-bit, xterm's 256, the 16 ANSI colours, or none).
//
// Text mode puts the 80x25 page in the middle of the terminal, each character mapped from
// code page 437 to Unicode, with the VGA text colours.  Blinking characters and the cursor
// blink at the VGA rates, driven by the caller's clock (the terminal's own blink is never
// used).  Mode 13h draws the 320x200 picture with upper-half blocks, two pixels per cell,
// scaled to the largest size of the picture's 4:3 look that fits, every cell the average
// of the pixels it covers, that average then taken to the nearest colour the terminal has.
// The VGA's 16 text colours are the 16 ANSI colours exactly.  Without colour, the picture
// is drawn in shades (space, light, medium and dark shade, full block) by brightness, and
// the cursor is always underlined.  A terminal smaller than 80x25 gets a message instead.
//
// The writer remembers what the terminal shows and writes only the cells that change, with
// as few cursor moves and colour changes as it can.
#pragma once

#include "machine/platform.h"
#include "platform/render/rect.h"
#include "platform/render/renderer.h"
#include "platform/terminal/terminal_colours.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// The next time after `ns` at which either VGA blink (`blinkPhaseAt`) changes: the first
// instant of the next frame of 70 Hz whose number is a multiple of 8.
int64_t nextBlinkChangeNs(int64_t ns);

class AnsiScreen {
public:
    static constexpr int minColumns = textColumns;
    static constexpr int minRows = textRows;

    // `unicodeOf`: the Unicode character of each code page 437 byte (256 entries).
    // `colours`: the 16 text colours as 0xRRGGBB.  Both must outlive the writer.
    AnsiScreen(const uint32_t* unicodeOf, const uint32_t* colours,
               ColourLevel level = ColourLevel::direct);

    // The colours the terminal takes; a change redraws everything at the next render.
    void setColourLevel(ColourLevel level);
    ColourLevel colourLevel() const { return level_; }

    // The terminal's size; a change redraws everything at the next render.
    void setSize(int columns, int rows);
    // The terminal's content is unknown (it was cleared or the program was stopped and
    // continued): redraw everything at the next render.
    void invalidate();
    bool tooSmall() const { return columns_ < minColumns || rows_ < minRows; }

    // Appends to `out` the bytes that turn what the terminal shows into `video` as seen in
    // `phase`.  Nothing is appended when nothing changes.
    void render(const VideoState& video, BlinkPhase phase, std::string& out);

    // The cells the mode-13h picture covers in a terminal of this size: the first column
    // and row (from 0), the number of columns and of rows.
    static Rect pictureArea(int columns, int rows);

private:
    // Colours are kept in the level's own form: 0xRRGGBB, an xterm index, an ANSI number,
    // or 0 for none.
    struct Cell {
        uint32_t glyph = ' ';
        uint32_t fg = 0;
        uint32_t bg = 0;
        bool underline = false;
        bool operator==(const Cell&) const = default;
    };
    void layText(const VideoState& video, BlinkPhase phase);
    void layPicture(const VideoState& video);
    void layMessage();
    void emit(std::string& out);
    void appendColour(std::string& out, bool background, uint32_t colour) const;
    uint32_t pictureColour(uint32_t rgb) const; // an average colour in the level's form
    bool bridgeable(int y, int from, int to) const;

    const uint32_t* unicodeOf_;
    const uint32_t* textColours_;
    ColourLevel level_;
    uint32_t textCodes_[16] = {}; // the text colours in the level's form
    int columns_ = 0;
    int rows_ = 0;
    bool shownValid_ = false;
    std::vector<Cell> shown_;  // what the terminal shows
    std::vector<Cell> wanted_; // what it should show

    // The terminal's cursor and pen as our last output left them; -1 / unknown after a
    // redraw or where the terminal's own behaviour is not certain.
    int cursorX_ = -1, cursorY_ = -1;
    bool penKnown_ = false;
    uint32_t penFg_ = 0, penBg_ = 0;
    bool penUnderline_ = false;

    // Mode-13h scaling: source pixel bounds of every cell column and half-row.
    int scaledColumns_ = 0, scaledRows_ = 0;
    std::vector<int> columnStart_; // columns + 1 entries, in pixels 0..320
    std::vector<int> rowStart_;    // 2 * rows + 1 entries, in pixel rows 0..200
    // What each cell half covers: palette index | count << 8, cell by cell, per half-row.
    struct HalfRow {
        std::vector<uint32_t> start; // columns + 1 offsets into entries
        std::vector<uint32_t> entries;
    };
    std::vector<HalfRow> halfRows_;
    std::vector<uint32_t> halfColours_; // the average colour of every cell half
    bool pictureCached_ = false;        // cachedVga_ and cachedDac_ hold the last picture
    std::vector<uint8_t> cachedVga_;
    uint8_t cachedDac_[dacBytes] = {};
};

} // namespace qx

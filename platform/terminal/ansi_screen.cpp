// SPDX-License-Identifier: MIT
#include "platform/terminal/ansi_screen.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string_view>

namespace qx {

namespace {

// Turns video memory into terminal escape sequences by way of two grids of cells. Each render
// fills wanted_ afresh with the text page, the picture or a size message; emit then compares it
// with shown_, appends bytes for the cells that differ and records them as shown. The tracked
// cursor, pen and shown_ must match the real terminal, so the appended bytes have to reach it
// complete and in order. Colours are held in the form of the current level, which is why a change
// of level voids both the grid and the picture cache. setSize must come before the first render,
// as the layouts need at least one column.
constexpr uint32_t upperHalfBlock = 0x2580;
constexpr uint32_t glyphUnknown = 0xFFFFFFFFu; // never equal to a real cell: forces a redraw
constexpr int maxBridge = 6;                   // a cursor move costs 6 to 8 bytes

// Digits come out lowest first and are appended in reverse. Ten are enough for the largest 32-bit
// value, and the do loop makes 0 write one digit.
void appendNumber(std::string& out, uint32_t v) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) out += digits[--n];
}

// Writes one to four bytes by the size of the code: 0x2580 takes the three-byte form and becomes
// E2 96 80. Values are not checked here; printable has already replaced surrogates and codes above
// 0x10FFFF for text cells.
void appendUtf8(std::string& out, uint32_t c) {
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The decimal forms of 0..255: a picture frame writes thousands of colour numbers.
struct Decimals {
    // Three digits and the terminating zero that snprintf writes.
    char text[256][4];
    uint8_t length[256];
    Decimals() {
        for (int v = 0; v < 256; ++v) {
            const int n = std::snprintf(text[v], sizeof text[v], "%d", v);
            length[v] = static_cast<uint8_t>(n);
        }
    }
};
const Decimals& decimals() {
    static const Decimals d;
    return d;
}

// The shades of the picture without colour, darkest first.
constexpr uint32_t shades[5] = {' ', 0x2591, 0x2592, 0x2593, 0x2588};

// A character that a terminal draws as one narrow cell; control codes (which a font table
// may give for bytes 0 and 255 or leave unmapped) become a space.
uint32_t printable(uint32_t c) {
    // Surrogates have no valid UTF-8 form. The upper limit also turns 0xFFFFFFFF into a space, so
    // a text cell can't be mistaken for glyphUnknown.
    if (c < 0x20 || (c >= 0x7F && c < 0xA0) || (c >= 0xD800 && c < 0xE000) || c > 0x10FFFF)
        return ' ';
    return c;
}

uint32_t dac8(const uint8_t* dac, int index) {
    return uint32_t(dacTo8(dac[index * 3])) << 16 | uint32_t(dacTo8(dac[index * 3 + 1])) << 8 |
           dacTo8(dac[index * 3 + 2]);
}

} // namespace

int64_t nextBlinkChangeNs(int64_t ns) {
    // Steps to the next multiple of 8, strictly after the current frame: frames 0 to 7 give 8,
    // which starts at 114285715 ns.
    const int64_t frame = (vgaFrameAt(ns) / 8 + 1) * 8;
    // The frame's first nanosecond, rounded up so that the phase there is the new one.
    return (frame * 1'000'000'000 + 69) / 70;
}

AnsiScreen::AnsiScreen(const uint32_t* unicodeOf, const uint32_t* colours, ColourLevel level)
    : unicodeOf_(unicodeOf), textColours_(colours), level_(level) {
    setColourLevel(level);
}

void AnsiScreen::setColourLevel(ColourLevel level) {
    level_ = level;
    for (int i = 0; i < 16; ++i) {
        switch (level) {
        case ColourLevel::direct: textCodes_[i] = textColours_[i]; break;
        case ColourLevel::palette256: textCodes_[i] = nearestXterm256(textColours_[i]); break;
        case ColourLevel::ansi16: textCodes_[i] = ansiOfVga[i]; break;
        case ColourLevel::none: textCodes_[i] = 0; break;
        }
    }
    // The cached half-cell colours are in the old level's form, so the next picture has to be
    // averaged again even if no pixel or palette entry changed.
    pictureCached_ = false;
    invalidate();
}

// Gives the form that appendColour expects at the same level. Without colour the result is a
// brightness for choosing a shade; the weights add up to 1000, so white gives exactly 255.
uint32_t AnsiScreen::pictureColour(uint32_t rgb) const {
    switch (level_) {
    case ColourLevel::direct: return rgb;
    case ColourLevel::palette256: return nearestXterm256(rgb);
    case ColourLevel::ansi16: return nearestAnsi16(rgb, textColours_);
    case ColourLevel::none: // the brightness, 0..255
        return ((rgb >> 16) * 299 + ((rgb >> 8) & 0xFF) * 587 + (rgb & 0xFF) * 114) / 1000;
    }
    return rgb;
}

// "38;2;r;g;b" / "38;5;n" / "3n" or "9n" for the foreground, 48 / 4n / 10n for the
// background.
void AnsiScreen::appendColour(std::string& out, bool background, uint32_t colour) const {
    const Decimals& d = decimals();
    // The longest form, \"38;2;255;255;255\", takes 16 characters.
    char buffer[24];
    size_t n = 0;
    auto number = [&](uint32_t v) {
        for (int k = 0; k < d.length[v]; ++k) buffer[n++] = d.text[v][k];
    };
    switch (level_) {
    case ColourLevel::direct:
        buffer[n++] = background ? '4' : '3';
        buffer[n++] = '8';
        buffer[n++] = ';';
        buffer[n++] = '2';
        for (int shift : {16, 8, 0}) {
            buffer[n++] = ';';
            number((colour >> shift) & 0xFF);
        }
        break;
    case ColourLevel::palette256:
        buffer[n++] = background ? '4' : '3';
        buffer[n++] = '8';
        buffer[n++] = ';';
        buffer[n++] = '5';
        buffer[n++] = ';';
        number(colour & 0xFF);
        break;
    case ColourLevel::ansi16:
        // Colours 8 to 15 use the bright codes: 12 becomes 94 as foreground and 104 as background,
        // the last digit being 12 & 7.
        if (colour < 8) {
            buffer[n++] = background ? '4' : '3';
        } else {
            if (background) buffer[n++] = '1';
            buffer[n++] = background ? '0' : '9';
        }
        buffer[n++] = static_cast<char>('0' + (colour & 7));
        break;
    case ColourLevel::none: return;
    }
    out.append(buffer, n);
}


void AnsiScreen::setSize(int columns, int rows) {
    // At least one column and row keeps the wrapping in layMessage moving forward. An unchanged
    // size returns below without forcing a redraw.
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    if (columns == columns_ && rows == rows_) return;
    columns_ = columns;
    rows_ = rows;
    invalidate();
}

void AnsiScreen::invalidate() { shownValid_ = false; }

Rect AnsiScreen::pictureArea(int columns, int rows) {
    // A cell is about twice as tall as wide, so a half-block is square and the 4:3 picture
    // is 8 cells wide for every 3 rows.
    Rect a;
    // Height is limited first, then width follows from it, with the + 1 rounding to the nearest
    // cell. For 80x25: h = min(25, 30) = 25, w = min(80, 201 / 3) = 67, x = 6, y = 0. The lower
    // limits of 1 matter for areas under 3 columns, where the height comes out as 0.
    a.h = std::min(rows, columns * 3 / 8);
    a.w = std::min(columns, (a.h * 8 + 1) / 3);
    a.h = std::max(a.h, 1);
    a.w = std::max(a.w, 1);
    a.x = (columns - a.w) / 2;
    a.y = (rows - a.h) / 2;
    return a;
}

void AnsiScreen::render(const VideoState& video, BlinkPhase phase, std::string& out) {
    const size_t cells = static_cast<size_t>(columns_) * static_cast<size_t>(rows_);
    if (!shownValid_) {
        // The impossible glyph makes every cell differ from wanted_, so emit writes the entire
        // grid.
        shown_.assign(cells, Cell{glyphUnknown, 0, 0, false});
        // Attributes are reset before the clear because many terminals erase with the current
        // background colour.
        out += "\x1b[0m\x1b[2J";
        penKnown_ = false;
        cursorX_ = cursorY_ = -1;
        shownValid_ = true;
    }
    // Starting from blank cells lets the layouts write only what they cover; the margins and
    // leftovers of an earlier mode turn black by themselves.
    wanted_.assign(cells, Cell{' ', textCodes_[0], textCodes_[0], false}); // black
    // The size test must come first: layText centres an 80x25 page without clipping, so a smaller
    // grid would give it indices outside wanted_.
    if (tooSmall()) layMessage();
    else if (video.mode == modeVga) layPicture(video);
    else layText(video, phase);
    emit(out);
}

void AnsiScreen::layText(const VideoState& video, BlinkPhase phase) {
    const int left = (columns_ - textColumns) / 2;
    const int top = (rows_ - textRows) / 2;
    // A first scan line below the last one hides the cursor, as does a position outside the page.
    const bool cursorShown = phase.cursor && video.cursorFirst <= video.cursorLast &&
                             video.cursorColumn < textColumns && video.cursorRow < textRows;
    // A cursor of up to three scan lines is the usual underline; a taller one fills the cell
    // (with colour to fill it with).
    const bool blockCursor =
        video.cursorLast - video.cursorFirst >= 3 && level_ != ColourLevel::none;
    for (int y = 0; y < textRows; ++y) {
        for (int x = 0; x < textColumns; ++x) {
            const uint8_t ch = video.text[y * textRowBytes + x * 2];
            const uint8_t attr = video.text[y * textRowBytes + x * 2 + 1];
            Cell c;
            // The low four bits choose the foreground, bits 4 to 6 the background: 0x1F is colour
            // 15 on colour 1.
            c.fg = textCodes_[attr & 0x0F];
            c.bg = textCodes_[(attr >> 4) & 0x07];
            // Bit 7 blinks the foreground: in the off half the cell shows its background.
            c.glyph = (attr & 0x80) && !phase.characters ? ' ' : printable(unicodeOf_[ch]);
            if (cursorShown && x == video.cursorColumn && y == video.cursorRow) {
                if (blockCursor) {
                    c.glyph = ' ';
                    // The block is a space on the character's own foreground colour, so the
                    // character beneath it is hidden until the cursor blinks off.
                    c.bg = c.fg;
                } else {
                    c.underline = true;
                }
            }
            wanted_[static_cast<size_t>((top + y) * columns_ + left + x)] = c;
        }
    }
}

// The picture's cells are averages of the palette colours of the pixels they cover.  What
// a cell covers is kept as a small histogram of palette indices (rebuilt for the half-rows
// whose pixels changed), so a palette change recomputes only the cells that use one of the
// entries that changed: the reveal's fades and the factory's belts cost little.
void AnsiScreen::layPicture(const VideoState& video) {
    const Rect a = pictureArea(columns_, rows_);
    const size_t halfRows = static_cast<size_t>(a.h) * 2;
    const size_t cellColumns = static_cast<size_t>(a.w);
    bool all = false;
    // A new picture size changes which pixels each cell covers, so the bounds are computed again
    // and the histograms emptied. With 67 columns the bounds run 0, 4, 9 and on to 320, giving
    // cells 4 or 5 pixels wide.
    if (a.w != scaledColumns_ || a.h != scaledRows_) {
        scaledColumns_ = a.w;
        scaledRows_ = a.h;
        columnStart_.resize(cellColumns + 1);
        rowStart_.resize(halfRows + 1);
        for (size_t i = 0; i <= cellColumns; ++i) columnStart_[i] = int(i) * 320 / a.w;
        for (size_t i = 0; i <= halfRows; ++i) rowStart_[i] = int(i) * 200 / (a.h * 2);
        halfRows_.assign(halfRows, HalfRow{});
        halfColours_.assign(halfRows * cellColumns, 0);
        pictureCached_ = false;
    }
    // Without a valid cache there is nothing to compare with: the copy is filled and `all` marks
    // every row and palette entry as changed.
    if (!pictureCached_) {
        cachedVga_.assign(video.vga, video.vga + 64000);
        std::copy(video.dac, video.dac + dacBytes, cachedDac_);
        all = true;
    }
    // Which palette entries and which pixel rows changed since the last picture frame.
    bool entryChanged[256];
    // This comparison has to run before the new palette is copied over cachedDac_, or no change
    // would be seen.
    for (int i = 0; i < 256; ++i)
        entryChanged[i] = all || std::memcmp(cachedDac_ + i * 3, video.dac + i * 3, 3) != 0;
    std::copy(video.dac, video.dac + dacBytes, cachedDac_);
    bool rowChanged[200];
    for (int y = 0; y < 200; ++y) {
        uint8_t* cached = cachedVga_.data() + y * 320;
        rowChanged[y] = all || std::memcmp(cached, video.vga + y * 320, 320) != 0;
        if (rowChanged[y]) std::memcpy(cached, video.vga + y * 320, 320);
    }
    pictureCached_ = true;

    uint32_t rgb[256];
    for (int i = 0; i < 256; ++i) rgb[i] = dac8(video.dac, i);

    // Cleared once only. Each cell sets back to zero just the counts listed in touched, which
    // saves clearing 256 entries a cell.
    uint16_t counts[256] = {};
    uint8_t touched[256];
    for (size_t r = 0; r < halfRows; ++r) {
        const int y0 = rowStart_[r];
        // With more than 200 half-rows two bounds can coincide; taking at least one pixel row then
        // repeats it instead of leaving the cell empty. The columns do the same below.
        const int y1 = std::max(y0 + 1, rowStart_[r + 1]);
        HalfRow& hr = halfRows_[r];
        bool rebuild = hr.start.empty();
        for (int y = y0; y < y1 && !rebuild; ++y) rebuild = rowChanged[y];
        if (rebuild) {
            hr.start.assign(cellColumns + 1, 0);
            hr.entries.clear();
            for (size_t cx = 0; cx < cellColumns; ++cx) {
                const int x0 = columnStart_[cx];
                const int x1 = std::max(x0 + 1, columnStart_[cx + 1]);
                int distinct = 0;
                for (int y = y0; y < y1; ++y) {
                    const uint8_t* row = video.vga + y * 320;
                    for (int x = x0; x < x1; ++x)
                        if (counts[row[x]]++ == 0) touched[distinct++] = row[x];
                }
                for (int k = 0; k < distinct; ++k) {
                    // Index in the low 8 bits, count above: 12 pixels of entry 5 are stored as
                    // 0xC05.
                    hr.entries.push_back(uint32_t(touched[k]) | uint32_t(counts[touched[k]]) << 8);
                    counts[touched[k]] = 0;
                }
                hr.start[cx + 1] = static_cast<uint32_t>(hr.entries.size());
            }
        }
        uint32_t* colour = &halfColours_[r * cellColumns];
        for (size_t cx = 0; cx < cellColumns; ++cx) {
            const uint32_t* e = hr.entries.data() + hr.start[cx];
            const uint32_t* end = hr.entries.data() + hr.start[cx + 1];
            // New pixels make the whole half-row stale. Otherwise a cell is averaged again only if
            // its histogram holds a changed palette entry; the rest keep their colour from an
            // earlier frame.
            bool stale = rebuild;
            for (const uint32_t* p = e; p < end && !stale; ++p) stale = entryChanged[*p & 0xFF];
            if (!stale) continue;
            // Each cell half covers at least one pixel, so n is never 0 in the divisions. Adding n
            // / 2 rounds to nearest: one pixel of 0 and one of 255 give (255 + 1) / 2 = 128.
            uint32_t red = 0, green = 0, blue = 0, n = 0;
            for (const uint32_t* p = e; p < end; ++p) {
                const uint32_t c = rgb[*p & 0xFF], count = *p >> 8;
                red += (c >> 16) * count;
                green += ((c >> 8) & 0xFF) * count;
                blue += (c & 0xFF) * count;
                n += count;
            }
            colour[cx] = pictureColour(((red + n / 2) / n) << 16 | ((green + n / 2) / n) << 8 |
                                       ((blue + n / 2) / n));
        }
    }
    for (int cy = 0; cy < a.h; ++cy) {
        // Cell row cy takes half-row 2 * cy as its upper half and the one after it as its lower
        // half.
        const uint32_t* upper = &halfColours_[static_cast<size_t>(cy) * 2 * cellColumns];
        const uint32_t* lower = upper + cellColumns;
        for (size_t cx = 0; cx < cellColumns; ++cx) {
            Cell c;
            if (level_ == ColourLevel::none) {
                // Two brightnesses add up to 510 at most, and 510 * 5 / 512 is 4, the last shade.
                c.glyph = shades[(upper[cx] + lower[cx]) * 5 / 512];
            } else {
                c.fg = upper[cx];
                c.bg = lower[cx];
                // Equal halves need no block: a space shows the background alone, and emit can
                // then leave the foreground as it is.
                c.glyph = c.fg == c.bg ? ' ' : upperHalfBlock;
            }
            wanted_[static_cast<size_t>((a.y + cy) * columns_ + a.x) + cx] = c;
        }
    }
}

void AnsiScreen::layMessage() {
    std::string text = "qx-ends needs a terminal of at least 80x25; this one is ";
    text += std::to_string(columns_) + "x" + std::to_string(rows_) +
            ". Make it larger and the show goes on; Ctrl+C ends it.";
    // Word-wrapped to the width, the lines centred.
    std::vector<std::string> lines;
    std::string line;
    size_t i = 0;
    while (i < text.size()) {
        size_t end = text.find(' ', i);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(i, end - i);
        i = end + 1;
        // A word wider than the terminal is cut into full-width pieces, after the line begun
        // before it is closed. No line ends up longer than columns_, so `left` below can't be
        // negative.
        while (static_cast<int>(word.size()) > columns_) {
            if (!line.empty()) lines.push_back(line), line.clear();
            lines.push_back(word.substr(0, static_cast<size_t>(columns_)));
            word.erase(0, static_cast<size_t>(columns_));
        }
        if (line.empty()) line = word;
        else if (static_cast<int>(line.size() + 1 + word.size()) <= columns_) line += " " + word;
        else lines.push_back(line), line = word;
    }
    if (!line.empty()) lines.push_back(line);
    // When there are more lines than rows, the text starts at the top and the loop below drops the
    // lines that don't fit.
    const int top = std::max(0, (rows_ - static_cast<int>(lines.size())) / 2);
    for (size_t l = 0; l < lines.size() && top + static_cast<int>(l) < rows_; ++l) {
        const int left = (columns_ - static_cast<int>(lines[l].size())) / 2;
        for (size_t k = 0; k < lines[l].size(); ++k) {
            Cell& c = wanted_[static_cast<size_t>((top + static_cast<int>(l)) * columns_ + left +
                                                  static_cast<int>(k))];
            c.glyph = static_cast<uint8_t>(lines[l][k]);
            c.fg = textCodes_[7];
        }
    }
}

// Tells whether the shown cells [from, to) would look the same if written again with the current
// pen. A space passes with another foreground, but its background and underline must match.
bool AnsiScreen::bridgeable(int y, int from, int to) const {
    if (!penKnown_) return false;
    for (int k = from; k < to; ++k) {
        const Cell& c = shown_[static_cast<size_t>(y * columns_ + k)];
        if (c.glyph == glyphUnknown || c.bg != penBg_ || c.underline != penUnderline_ ||
            (c.glyph != ' ' && c.fg != penFg_))
            return false;
    }
    return true;
}

void AnsiScreen::emit(std::string& out) {
    // A plain space shows only its background, so its foreground need not match.
    auto fgMatters = [](const Cell& c) { return c.glyph != ' ' || c.underline; };
    for (int y = 0; y < rows_; ++y) {
        for (int x = 0; x < columns_; ++x) {
            const size_t i = static_cast<size_t>(y * columns_ + x);
            const Cell& want = wanted_[i];
            const Cell& have = shown_[i];
            if (have.glyph == want.glyph && have.bg == want.bg &&
                have.underline == want.underline && (!fgMatters(want) || have.fg == want.fg))
                continue;

            // With the cursor at column 10 and the next change at 13, three cells are written
            // again; a move to row 5, column 14 would take 7 bytes.
            if (cursorY_ == y && cursorX_ >= 0 && cursorX_ < x && x - cursorX_ <= maxBridge &&
                bridgeable(y, cursorX_, x)) {
                // A short run of unchanged cells that the pen draws as they are: writing
                // them again is shorter than moving the cursor over them.
                for (int k = cursorX_; k < x; ++k)
                    appendUtf8(out, shown_[static_cast<size_t>(y * columns_ + k)].glyph);
                cursorX_ = x;
            }
            if (cursorX_ != x || cursorY_ != y) {
                out += "\x1b[";
                // Terminal positions count from 1.
                appendNumber(out, static_cast<uint32_t>(y + 1));
                out += ';';
                appendNumber(out, static_cast<uint32_t>(x + 1));
                out += 'H';
            }
            // One SGR sequence with whatever of the pen must change, built in place.
            bool sgrOpen = false;
            // The first code opens the sequence and later ones add a semicolon. sgrOpen stays
            // false when the pen already fits, and then no sequence is written.
            auto separate = [&out, &sgrOpen] {
                out += sgrOpen ? ";" : "\x1b[";
                sgrOpen = true;
            };
            if (!penKnown_) {
                separate();
                // The reset turns underlining off, so penUnderline_ is known from here on; both
                // colours are still unknown and are sent below whatever their stored values.
                out += '0';
                penUnderline_ = false;
            }
            if (penUnderline_ != want.underline) {
                separate();
                out += want.underline ? "4" : "24";
                penUnderline_ = want.underline;
            }
            if (!penKnown_ || (fgMatters(want) && penFg_ != want.fg)) {
                // Without colour no code is sent, but the pen fields are still updated so that the
                // comparisons here and in bridgeable hold.
                if (level_ != ColourLevel::none) {
                    separate();
                    appendColour(out, false, want.fg);
                }
                penFg_ = want.fg;
            }
            if (!penKnown_ || penBg_ != want.bg) {
                if (level_ != ColourLevel::none) {
                    separate();
                    appendColour(out, true, want.bg);
                }
                penBg_ = want.bg;
            }
            // Set only now, because the two colour tests above still need to see that the pen was
            // unknown.
            penKnown_ = true;
            if (sgrOpen) out += 'm';
            appendUtf8(out, want.glyph);
            shown_[i] = want;
            // A space may have been written without sending its foreground, so the cell records
            // the pen's colour and not the one wanted.
            shown_[i].fg = penFg_;
            // After the last column the terminal's cursor position is its own business.
            cursorX_ = x + 1 < columns_ ? x + 1 : -1;
            // An unknown position makes the next cell written start with an absolute move.
            cursorY_ = cursorX_ < 0 ? -1 : y;
        }
    }
}

} // namespace qx

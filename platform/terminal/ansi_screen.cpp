#include "platform/terminal/ansi_screen.h"

#include <algorithm>
#include <string_view>

namespace qx {

namespace {

constexpr uint32_t upperHalfBlock = 0x2580;
constexpr uint32_t glyphUnknown = 0xFFFFFFFFu; // never equal to a real cell: forces a redraw
constexpr int maxBridge = 6; // a cursor move costs 6 to 8 bytes

void appendNumber(std::string& out, uint32_t v) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v != 0);
    while (n > 0) out += digits[--n];
}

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

void appendColour(std::string& out, int which, uint32_t rgb) {
    appendNumber(out, static_cast<uint32_t>(which));
    out += ";2;";
    appendNumber(out, rgb >> 16);
    out += ';';
    appendNumber(out, (rgb >> 8) & 0xFF);
    out += ';';
    appendNumber(out, rgb & 0xFF);
}

// A character that a terminal draws as one narrow cell; control codes (which a font table
// may give for bytes 0 and 255 or leave unmapped) become a space.
uint32_t printable(uint32_t c) {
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
    const int64_t frame = (vgaFrameAt(ns) / 8 + 1) * 8;
    // The frame's first nanosecond, rounded up so that the phase there is the new one.
    return (frame * 1'000'000'000 + 69) / 70;
}

AnsiScreen::AnsiScreen(const uint32_t* unicodeOf, const uint32_t* colours)
    : unicodeOf_(unicodeOf), textColours_(colours) {}

void AnsiScreen::setSize(int columns, int rows) {
    columns = std::max(columns, 1);
    rows = std::max(rows, 1);
    if (columns == columns_ && rows == rows_) return;
    columns_ = columns;
    rows_ = rows;
    invalidate();
}

void AnsiScreen::invalidate() { shownValid_ = false; }

AnsiScreen::Area AnsiScreen::pictureArea(int columns, int rows) {
    // A cell is about twice as tall as wide, so a half-block is square and the 4:3 picture
    // is 8 cells wide for every 3 rows.
    Area a;
    a.rows = std::min(rows, columns * 3 / 8);
    a.columns = std::min(columns, (a.rows * 8 + 1) / 3);
    a.rows = std::max(a.rows, 1);
    a.columns = std::max(a.columns, 1);
    a.left = (columns - a.columns) / 2;
    a.top = (rows - a.rows) / 2;
    return a;
}

void AnsiScreen::render(const VideoState& video, BlinkPhase phase, std::string& out) {
    const size_t cells = static_cast<size_t>(columns_) * static_cast<size_t>(rows_);
    if (!shownValid_) {
        shown_.assign(cells, Cell{glyphUnknown, 0, 0, false});
        out += "\x1b[0m\x1b[2J";
        penKnown_ = false;
        cursorX_ = cursorY_ = -1;
        shownValid_ = true;
    }
    wanted_.assign(cells, Cell{});
    if (tooSmall())
        layMessage();
    else if (video.mode == modeVga)
        layPicture(video);
    else
        layText(video, phase);
    emit(out);
}

void AnsiScreen::layText(const VideoState& video, BlinkPhase phase) {
    const int left = (columns_ - 80) / 2;
    const int top = (rows_ - 25) / 2;
    const bool cursorShown = phase.cursor && video.cursorFirst <= video.cursorLast &&
                             video.cursorColumn < 80 && video.cursorRow < 25;
    // A cursor of up to three scan lines is the usual underline; a taller one fills the cell.
    const bool blockCursor = video.cursorLast - video.cursorFirst >= 3;
    for (int y = 0; y < 25; ++y) {
        for (int x = 0; x < 80; ++x) {
            const uint8_t ch = video.text[(y * 80 + x) * 2];
            const uint8_t attr = video.text[(y * 80 + x) * 2 + 1];
            Cell c;
            c.fg = textColours_[attr & 0x0F];
            c.bg = textColours_[(attr >> 4) & 0x07];
            // Bit 7 blinks the foreground: in the off half the cell shows its background.
            c.glyph = (attr & 0x80) && !phase.characters ? ' ' : printable(unicodeOf_[ch]);
            if (cursorShown && x == video.cursorColumn && y == video.cursorRow) {
                if (blockCursor) {
                    c.glyph = ' ';
                    c.bg = c.fg;
                } else {
                    c.underline = true;
                }
            }
            wanted_[static_cast<size_t>((top + y) * columns_ + left + x)] = c;
        }
    }
}

void AnsiScreen::layPicture(const VideoState& video) {
    const Area a = pictureArea(columns_, rows_);
    if (a.columns != scaledColumns_ || a.rows != scaledRows_) {
        scaledColumns_ = a.columns;
        scaledRows_ = a.rows;
        columnStart_.resize(static_cast<size_t>(a.columns) + 1);
        rowStart_.resize(static_cast<size_t>(a.rows) * 2 + 1);
        for (int i = 0; i <= a.columns; ++i) columnStart_[static_cast<size_t>(i)] = i * 320 / a.columns;
        for (int i = 0; i <= a.rows * 2; ++i) rowStart_[static_cast<size_t>(i)] = i * 200 / (a.rows * 2);
    }
    uint32_t rgb[256];
    for (int i = 0; i < 256; ++i) rgb[i] = dac8(video.dac, i);

    // One half-row of cells at a time: sum the pixels of each cell's box.
    std::vector<uint32_t> sums(static_cast<size_t>(a.columns) * 4);
    auto halfRow = [&](int r, std::vector<uint32_t>& colour) {
        std::fill(sums.begin(), sums.end(), 0u);
        const int y0 = rowStart_[static_cast<size_t>(r)];
        const int y1 = std::max(y0 + 1, rowStart_[static_cast<size_t>(r) + 1]);
        for (int cx = 0; cx < a.columns; ++cx) {
            const int x0 = columnStart_[static_cast<size_t>(cx)];
            const int x1 = std::max(x0 + 1, columnStart_[static_cast<size_t>(cx) + 1]);
            uint32_t* s = &sums[static_cast<size_t>(cx) * 4];
            for (int y = y0; y < y1; ++y) {
                const uint8_t* row = video.vga + y * 320;
                for (int x = x0; x < x1; ++x) {
                    const uint32_t c = rgb[row[x]];
                    s[0] += c >> 16;
                    s[1] += (c >> 8) & 0xFF;
                    s[2] += c & 0xFF;
                }
            }
            s[3] = static_cast<uint32_t>((y1 - y0) * (x1 - x0));
        }
        for (int cx = 0; cx < a.columns; ++cx) {
            const uint32_t* s = &sums[static_cast<size_t>(cx) * 4];
            const uint32_t n = s[3];
            colour[static_cast<size_t>(cx)] = ((s[0] + n / 2) / n) << 16 |
                                              ((s[1] + n / 2) / n) << 8 | ((s[2] + n / 2) / n);
        }
    };
    std::vector<uint32_t> upper(static_cast<size_t>(a.columns)), lower(upper.size());
    for (int cy = 0; cy < a.rows; ++cy) {
        halfRow(cy * 2, upper);
        halfRow(cy * 2 + 1, lower);
        for (int cx = 0; cx < a.columns; ++cx) {
            Cell c;
            c.fg = upper[static_cast<size_t>(cx)];
            c.bg = lower[static_cast<size_t>(cx)];
            c.glyph = c.fg == c.bg ? ' ' : upperHalfBlock;
            wanted_[static_cast<size_t>((a.top + cy) * columns_ + a.left + cx)] = c;
        }
    }
}

void AnsiScreen::layMessage() {
    std::string text = "qx-ends needs a terminal of at least 80x25; this one is ";
    text += std::to_string(columns_) + "x" + std::to_string(rows_) +
            ". Make it larger and the show goes on.";
    // Word-wrapped to the width, the lines centred.
    std::vector<std::string> lines;
    std::string line;
    size_t i = 0;
    while (i < text.size()) {
        size_t end = text.find(' ', i);
        if (end == std::string::npos) end = text.size();
        std::string word = text.substr(i, end - i);
        i = end + 1;
        while (static_cast<int>(word.size()) > columns_) {
            if (!line.empty()) lines.push_back(line), line.clear();
            lines.push_back(word.substr(0, static_cast<size_t>(columns_)));
            word.erase(0, static_cast<size_t>(columns_));
        }
        if (line.empty())
            line = word;
        else if (static_cast<int>(line.size() + 1 + word.size()) <= columns_)
            line += " " + word;
        else
            lines.push_back(line), line = word;
    }
    if (!line.empty()) lines.push_back(line);
    const int top = std::max(0, (rows_ - static_cast<int>(lines.size())) / 2);
    for (size_t l = 0; l < lines.size() && top + static_cast<int>(l) < rows_; ++l) {
        const int left = (columns_ - static_cast<int>(lines[l].size())) / 2;
        for (size_t k = 0; k < lines[l].size(); ++k) {
            Cell& c = wanted_[static_cast<size_t>((top + static_cast<int>(l)) * columns_ + left +
                                                  static_cast<int>(k))];
            c.glyph = static_cast<uint8_t>(lines[l][k]);
            c.fg = textColours_[7];
        }
    }
}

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
                appendNumber(out, static_cast<uint32_t>(y + 1));
                out += ';';
                appendNumber(out, static_cast<uint32_t>(x + 1));
                out += 'H';
            }
            std::string sgr;
            auto separate = [&sgr] {
                if (!sgr.empty()) sgr += ';';
            };
            if (!penKnown_) {
                sgr += '0';
                penUnderline_ = false;
            }
            if (penUnderline_ != want.underline) {
                separate();
                sgr += want.underline ? "4" : "24";
                penUnderline_ = want.underline;
            }
            if (!penKnown_ || (fgMatters(want) && penFg_ != want.fg)) {
                separate();
                appendColour(sgr, 38, want.fg);
                penFg_ = want.fg;
            }
            if (!penKnown_ || penBg_ != want.bg) {
                separate();
                appendColour(sgr, 48, want.bg);
                penBg_ = want.bg;
            }
            penKnown_ = true;
            if (!sgr.empty()) {
                out += "\x1b[";
                out += sgr;
                out += 'm';
            }
            appendUtf8(out, want.glyph);
            shown_[i] = want;
            shown_[i].fg = penFg_;
            // After the last column the terminal's cursor position is its own business.
            cursorX_ = x + 1 < columns_ ? x + 1 : -1;
            cursorY_ = cursorX_ < 0 ? -1 : y;
        }
    }
}

} // namespace qx

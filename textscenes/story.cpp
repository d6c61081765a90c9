// SPDX-License-Identifier: MIT
// The story page and the credits.  The credits' fade runs 510 passes of cycleCharacters, the
// exact count that brings every character round the 255 non-space codes twice, so the text
// stands as written when the fade stops.
#include "textscenes/story.h"

#include "machine/machine.h"
#include "textscenes/story_texts.h"
#include "textscenes/typing.h"

#include <iterator>
#include <string_view>

namespace qx {

namespace {

constexpr uint16_t settleMs = 300; // after the mode switch
constexpr uint8_t creditsAttribute = 0x07;

// The idle wait counts from where the fade's last phase left its counter; at this count
// the nag begins, one iteration (about a millisecond) later.
constexpr uint16_t idleStart = 10;
constexpr uint16_t idleLimit = 45000;
constexpr uint16_t idleStepMs = 1;

} // namespace

std::string storyRow(int row) {
    using namespace storyTexts;
    std::string text(story[row - 1]);
    if (row >= blockFirstRow && row <= blockLastRow) {
        for (char& c : text) {
            if (c == blockMark) c = char(fullBlock);
        }
    }
    return text;
}

void storyScreen() {
    setVideoMode(modeText);
    delayMs(settleMs);
    // No attribute and no window of its own: the page writes with what the IDE left.
    for (int row = 1; row <= int(std::size(storyTexts::story)); ++row) writeLine(storyRow(row));
    readKey();
}

void cycleCharacters() {
    uint8_t* screen = textScreen();
    for (int i = 0; i < textScreenBytes; i += 2) {
        const uint8_t c = screen[i];
        if (c == ' ') continue;
        screen[i] = c == 31 ? 33 : uint8_t(c + 1);
    }
}

void creditsScreen() {
    setVideoMode(modeText);
    delayMs(settleMs);
    textAttribute = creditsAttribute;
    setCursorVisible(false);
    for (std::string_view line : storyTexts::credits) writeLine(line);

    // The fade: slow, then full speed at the turn, slowing again, and a crawl at the end.
    for (int t = 254; t >= 0; --t) {
        cycleCharacters();
        delayMs(uint16_t(t / 4));
    }
    for (int t = 0; t <= 244; ++t) {
        cycleCharacters();
        delayMs(uint16_t(t / 4));
    }
    for (int t = 1; t <= 10; ++t) {
        cycleCharacters();
        delayMs(uint16_t(50 * t));
    }

    // Keys pressed so far do not count: the last wait needs a fresh one.
    flushKeys();
    uint16_t idle = idleStart;
    for (;;) {
        if (idle < idleLimit) {
            ++idle;
        } else {
            gotoCell(1, cursorRow());
            writeText(storyTexts::nagLine);
        }
        delayMs(idleStepMs);
        if (keyPressed()) break;
    }
    flushKeys();
}

} // namespace qx

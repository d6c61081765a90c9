// SPDX-License-Identifier: MIT
// The mock text adventure.  The status bar stays on row 1 while the game scrolls in the
// window of rows 2-25; only the last command, typed in the whole-screen window, scrolls
// the bar away with everything else.
#include "textscenes/adventure.h"

#include "machine/machine.h"
#include "textscenes/adventure_texts.h"
#include "textscenes/typing.h"

#include <string_view>

namespace qx {

namespace {

constexpr uint8_t statusAttribute = 0x70; // black on light grey
constexpr uint8_t gameAttribute = 0x07;
constexpr int blankLinesBeforeGame = 25; // brings the cursor to the bottom row and past it
constexpr uint16_t beforeCompilerMs = 10000;

template <size_t N>
void writeLines(const std::string_view (&lines)[N]) {
    for (std::string_view line : lines) writeLine(line);
}

// The game's prompt, a thinking pause, then the command typed key by key.
void promptAndType(uint16_t thinkMs, std::string_view command) {
    writeChar('>');
    delayMs(thinkMs);
    typeText(command);
}

// The move counter is a single character on the status bar; its attribute stays.
void setMoves(char digit) { textScreen()[adventureTexts::moveCounterOffset] = uint8_t(digit); }

} // namespace

void adventureParody() {
    using namespace adventureTexts;
    clearWindow();
    textAttribute = statusAttribute;
    writeLine(statusLine);
    textAttribute = gameAttribute;
    setWindow(1, 2, textColumns, textRows);
    for (int i = 0; i < blankLinesBeforeGame; ++i) newLine();

    writeLines(banner);
    newLine();
    writeLines(room);
    newLine();

    promptAndType(2000, openMailbox);
    writeLine(mailboxAnswer);
    setMoves('1');
    newLine();

    promptAndType(1500, readLeaflet);
    writeLine(leafletTaken);
    writeLine(leafletWelcome);
    newLine();
    writeLines(leafletText);
    setMoves('2');
    newLine();

    promptAndType(6000, helloSailor);
    writeLines(sailorAnswer);
    setMoves('3');
    newLine();

    promptAndType(7000, goWest);
    writeLines(forestWalk);
    newLine();
    writeLine(deathBanner);
    newLine();
    writeLines(hollowVoice);
    newLine();

    // Back at DOS: the prompt on row 25, then the whole screen as the window again.
    writeText(dosPrompt);
    setWindow(1, 1, textColumns, textRows);
    gotoCell(3, textRows);
    delayMs(beforeCompilerMs);
    typeText(compilerCommand);
}

} // namespace qx

// SPDX-License-Identifier: MIT
// The opening scenes.  Every text, attribute and pause here is part of the show's fixed
// script, and so is the number of random values drawn: the noise frames take the first
// 12,000 values of the generator and the typed answers take one per character.
#include "textscenes/opening.h"

#include "machine/machine.h"
#include "textscenes/opening_texts.h"
#include "textscenes/typing.h"

namespace qx {


namespace {

constexpr uint32_t noiseBytes = textScreenBytes;
constexpr int noiseFrames = 3;
constexpr uint16_t noiseFrameMs = 100;

constexpr uint16_t memoryStepMs = 750;
constexpr uint16_t memoryDoneMs = 500;
constexpr int memoryLastBank = 10; // 10 x 64 KB = 640 KB

constexpr uint16_t promptPauseMs = 750;
constexpr uint16_t commandPauseMs = 900;
constexpr uint16_t afterCommandMs = 1000;

constexpr uint8_t warningMarkAttribute = 0x84; // blinking red on black
constexpr uint8_t warningAttribute = 0x07;

} // namespace

void warningScreen() {
    using namespace openingTexts;
    // No clearing: the warning continues the screen the program was started on.
    newLine();
    textAttribute = warningMarkAttribute;
    writeText(warningMark);
    textAttribute = warningAttribute;
    writeLine(warningFirstRow);
    for (std::string_view line : warningParagraph) writeLine(line);
    newLine();
    for (std::string_view line : warningAfterword) writeLine(line);
}

void noiseFlashes() {
    resetTextMode();
    setCursorVisible(false);
    noiseBuffer = allocateBlock(noiseBytes);
    for (int frame = 0; frame < noiseFrames; ++frame) {
        // Characters and attributes alike: 0..254, so never 255.
        for (uint32_t i = 0; i < noiseBytes; ++i) noiseBuffer[i] = uint8_t(random(255));
        copyScreen(noiseBuffer);
        delayMs(noiseFrameMs);
    }
    setCursorVisible(true);
    resetTextMode();
    setForeground(7);
}

void memoryCount() {
    using namespace openingTexts;
    writeLine(memoryFirst);
    gotoCell(1, 1);
    delayMs(memoryStepMs);
    for (int bank = 2; bank <= memoryLastBank; ++bank) {
        writeText(memoryZeros);
        writeNumber(bank * 64, 0);
        writeLine(memorySuffix);
        gotoCell(1, 1);
        delayMs(memoryStepMs);
    }
    delayMs(memoryDoneMs);
}

void bootParody() {
    using namespace openingTexts;
    newLine();
    newLine();
    writeLine(bootStarting);
    newLine();
    writeLine(bootCurrentDate);
    writeText(bootDatePrompt);
    delayMs(promptPauseMs);
    typeText(""); // Enter: keep the date
    writeLine(bootCurrentTime);
    writeText(bootTimePrompt);
    delayMs(promptPauseMs);
    typeText(""); // Enter: keep the time
    newLine();
    newLine();
    writeLine(bootVersion);
    writeLine(bootRights);
    newLine();
    writeText(bootPrompt);
    delayMs(commandPauseMs);
    typeText(bootCommand);
    delayMs(afterCommandMs);
}

} // namespace qx

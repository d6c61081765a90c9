// The mock development environment.  Every pause, pointer step and random draw is part of
// the show's fixed script: the scene draws 112 random values (75 pointer pauses, 7 typing
// pauses, 30 counter values), and later scenes depend on that count.
#include "textscenes/ide.h"

#include "machine/machine.h"
#include "textscenes/ide_data.h"
#include "textscenes/typing.h"

#include <cstdint>
#include <string_view>

namespace qx {

namespace {

// The environment's start-up line, 70 characters.
constexpr std::string_view banner =
    "Kestrel Pascal Version 4.2 Copyright (c) 1989,95 Marrowby Software Ltd";
static_assert(banner.size() == 70);

// The name of the file typed into the dialog, as the dialog and the Compiling box show it.
constexpr std::string_view fileName = "QX-ENDS.PAS ";
// The front window's new title, with a double horizontal line (205) at both ends.
constexpr std::string_view frontTitle = "\xCD QX-ENDS.PAS \xCD";

// One piece of the coloured code line and its attribute.
struct CodePiece {
    std::string_view text;
    uint8_t attribute;
};

// mem[$B1FF:0069]:=G*sqr(tb); in the listing's colours: identifiers 2, punctuation 1,
// numbers 8, and 11 blanks that cover the longer line stored beneath.
constexpr CodePiece codeLine[] = {
    {"mem", 2}, {"[", 1},  {"$B1FF", 8}, {":", 1},   {"0069", 8}, {"]:=", 1},
    {"G", 2},   {"*", 1},  {"sqr", 2},   {"(", 1},   {"tb", 2},   {");           ", 1},
};

// The same line over the dialog's shadow: from "0069" on in the shadow's dark grey, with
// 21 blanks that erase what the dialog's block brought into the row.
constexpr CodePiece shadowedCodeLine[] = {
    {"mem", 2},
    {"[", 1},
    {"$B1FF", 8},
    {":", 1},
    {"0069]:=G*sqr(tb);                     ", 8},
};

template <size_t N>
void writePieces(const CodePiece (&pieces)[N]) {
    for (const CodePiece& p : pieces) {
        textAttribute = p.attribute;
        writeText(p.text);
    }
}

static_assert(FileMenuBlock::stride == 50 && FileMenuBlock::rows == 21);
static_assert(OpenFileBlock::stride == 102 && OpenFileBlock::rows == 20);
static_assert(CompilingBlock::stride == 100 && CompilingBlock::rows == 11);

uint8_t& attributeAt(int x, int y) { return textScreen()[(y - 1) * 160 + (x - 1) * 2 + 1]; }

// A walk of the pointer: `count` steps of one kind.
void repeatStep(void (*step)(), int count) {
    for (int i = 0; i < count; ++i) step();
}

// The way from the editor to the menu bar, a hand that drifts up and to the left:
// (steps left, steps up) in turn, 53 left and 18 up in all.
struct Leg {
    int left, up;
};
constexpr Leg walkToMenu[] = {
    {6, 1}, {8, 1}, {5, 1}, {3, 1}, {8, 1}, {8, 1}, {3, 1},
    {2, 1}, {1, 1}, {3, 1}, {2, 1}, {2, 2}, {1, 4}, {1, 1},
};

// The stored pointer picture of the editor screen goes, and the pointer is drawn at the
// File menu's item Open..., where it stands, on the screen that has just been copied.
void redrawPointer() {
    attributeAt(57, 19) = 0;
    attributeAt(5, 4) = pointerMask;
}

} // namespace

void ideParody() {
    // 1-2: the banner, scrolling the screen once more.
    writeLine(banner);
    delayMs(1500);

    // 3-4: the editor with the line of code in colour over the listing's last line.
    copyScreen(editorScreen.data());
    gotoCell(4, 23);
    writePieces(codeLine);

    // 5-7: the cursor at the editor's position 1:1, the pointer over the stored picture.
    gotoCell(2, 3);
    pointerColumn = 56;
    pointerRow = 18;
    attributeAt(57, 19) = pointerMask;
    delayMs(2500);

    // 8-9: up to the second letter of File, and a click.
    for (const Leg& leg : walkToMenu) {
        repeatStep(pointerLeft, leg.left);
        repeatStep(pointerUp, leg.up);
    }
    delayMs(400);
    click();

    // 10-13: the File menu opens (the block carries the pointer), down to Open...
    setCursorVisible(false);
    copyCellBlock(fileMenuBlock.data(), 50, 50, 21, 0);
    pointerColumn = 3;
    pointerRow = 0;
    pointerDown();
    pointerRight();
    pointerDown();
    pointerDown();

    // 14-17: a click; the menu closes and the Open a File dialog appears.
    delayMs(400);
    click();
    delayMs(300);
    copyScreen(editorScreen.data());
    redrawPointer();
    copyCellBlock(openFileBlock.data(), 102, 102, 20, 510);

    // 18-20: the code line again beside the shadow; the typed file in the list and the
    // information line.
    gotoCell(4, 23);
    writePieces(shadowedCodeLine);
    gotoCell(20, 10);
    textAttribute = 46;
    writeText(fileName);
    gotoCell(18, 21);
    textAttribute = 19;
    writeLine(fileName);

    // 21-25: the name typed into the Name field.
    gotoCell(20, 7);
    textAttribute = 24;
    setCursorVisible(true);
    delayMs(1050);
    writeText("q       ");
    gotoCell(21, 7);
    click();
    delayMs(uint16_t(70 + random(60)));
    typeText("x-ends");
    setCursorVisible(false);
    delayMs(550);

    // 26-28: the file open in a second window, titled with its name; the pointer again.
    copyScreen(twoWindowScreen.data());
    gotoCell(34, 3);
    textAttribute = 15;
    writeText(frontTitle);
    redrawPointer();

    // 29: a double click in the front window.
    gotoCell(3, 4);
    setCursorVisible(true);
    delayMs(1000);
    click();
    delayMs(420);
    click();
    setCursorVisible(false);

    // 30-32: the Compiling box, its bottom shadow and the file's name in it.
    copyCellBlock(compilingBlock.data(), 100, 96, 11, 1152);
    for (int x = 19; x <= 66; ++x) attributeAt(x, 19) = 8;
    textAttribute = 5;
    gotoCell(33, 10);
    writeText(fileName);
    gotoCell(33, 11);
    writeText(fileName);

    // 33: the counters run: free memory, line number, total lines.
    for (int pass = 0; pass < 10; ++pass) {
        gotoCell(35, 14);
        writeNumber(random(1000), 3);
        gotoCell(58, 14);
        writeNumber(random(1000), 3);
        gotoCell(58, 13);
        writeNumber(random(1000), 3);
        delayMs(100);
    }
}

} // namespace qx

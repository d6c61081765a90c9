// SPDX-License-Identifier: MIT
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

// Places on the screen, (column, row) from 1.
struct Place {
    int column, row;
};

void gotoPlace(Place p) { gotoCell(p.column, p.row); }

// The byte offset of a cell's character in the text page.
constexpr int cellOffset(Place p) { return (p.row - 1) * textRowBytes + (p.column - 1) * 2; }

uint8_t& attributeAt(Place p) { return textScreen()[cellOffset(p) + 1]; }

// The editor: its text position 1:1, and the start of the line of code written over the
// listing's last line.
constexpr Place editorHome = {2, 3};
constexpr Place codeLineStart = {4, 23};

// The listing's token colours.
constexpr uint8_t identifierColour = 2;
constexpr uint8_t punctuationColour = 1;
constexpr uint8_t numberColour = 8;

// The shadow that the dialog and the Compiling box cast: dark grey on black.
constexpr uint8_t shadowAttribute = 8;

// One piece of the coloured code line and its attribute.
struct CodePiece {
    std::string_view text;
    uint8_t attribute;
};

// mem[$B1FF:0069]:=G*sqr(tb); in the listing's colours, and 11 blanks that cover the longer
// line stored beneath.
constexpr CodePiece codeLine[] = {
    {"mem", identifierColour}, {"[", punctuationColour}, {"$B1FF", numberColour},
    {":", punctuationColour},  {"0069", numberColour},   {"]:=", punctuationColour},
    {"G", identifierColour},   {"*", punctuationColour}, {"sqr", identifierColour},
    {"(", punctuationColour},  {"tb", identifierColour}, {");           ", punctuationColour},
};

// The same line over the dialog's shadow: from "0069" on in the shadow's colour, with 21
// blanks that erase what the dialog's block brought into the row.
constexpr CodePiece shadowedCodeLine[] = {
    {"mem", identifierColour},
    {"[", punctuationColour},
    {"$B1FF", numberColour},
    {":", punctuationColour},
    {"0069]:=G*sqr(tb);                     ", shadowAttribute},
};

template <size_t N>
void writePieces(const CodePiece (&pieces)[N]) {
    for (const CodePiece& p : pieces) {
        textAttribute = p.attribute;
        writeText(p.text);
    }
}

// The mouse pointer: the picture of it that the editor screen stores, the second letter of
// the menu title File, and the menu item Open..., where it stays.
constexpr Place storedPointer = {57, 19};
constexpr Place menuTitlePointer = {4, 1};
constexpr Place openItemPointer = {5, 4};

// Where the stored blocks go: the File menu under its title, the Open a File dialog, the
// Compiling box.
constexpr int fileMenuAt = cellOffset({1, 1});
constexpr int openFileAt = cellOffset({16, 4});
constexpr int compilingAt = cellOffset({17, 8});

static_assert(FileMenuBlock::stride == 50 && FileMenuBlock::rows == 21);
static_assert(OpenFileBlock::stride == 102 && OpenFileBlock::rows == 20);
static_assert(CompilingBlock::stride == 100 && CompilingBlock::rows == 11);
static_assert(CompilingBlock::copiedBytes == 96);

// The Open a File dialog: the highlighted first entry of its file list, the file name in its
// information line, and its Name field.
constexpr Place fileListEntry = {20, 10};
constexpr uint8_t fileListEntryAttribute = 0x2E; // yellow on green
constexpr Place informationLine = {18, 21};
constexpr uint8_t informationLineAttribute = 0x13; // cyan on blue
constexpr Place nameField = {20, 7};
constexpr uint8_t nameFieldAttribute = 0x18; // dark grey on blue
// The first letter typed, with the blanks that wipe the field's old text.
constexpr std::string_view firstTypedLetter = "q       ";
constexpr std::string_view restOfTypedName = "x-ends";

// The second editor window: its title bar and its text position 1:1.
constexpr Place frontTitleStart = {34, 3};
constexpr uint8_t frontTitleAttribute = 0x0F; // white on black
constexpr Place frontEditorHome = {3, 4};

// The Compiling box: its bottom shadow one row below it, two cells to the right; the file
// names after "Main file:" and "Compiling:"; its three counters.
constexpr int compilingShadowRow = 19;
constexpr int compilingShadowFirstColumn = 19;
constexpr int compilingShadowLastColumn = 66;
constexpr uint8_t compilingAttribute = 0x05; // magenta on black, the box's interior
constexpr Place mainFileName = {33, 10};
constexpr Place compilingFileName = {33, 11};
constexpr Place freeMemoryCounter = {35, 14};
constexpr Place totalLinesCounter = {58, 14};
constexpr Place lineNumberCounter = {58, 13};
constexpr int counterPasses = 10;
constexpr uint16_t counterRange = 1000; // 0..999
constexpr uint8_t counterWidth = 3;

// The pauses of the script.
constexpr uint16_t bannerHoldMs = 1500;     // the banner before the editor appears
constexpr uint16_t beforeWalkMs = 2500;     // the pointer rests on the editor
constexpr uint16_t beforeMenuClickMs = 400; // on the menu title, before the click
constexpr uint16_t beforeOpenClickMs = 400; // on Open..., before the click
constexpr uint16_t afterOpenClickMs = 300;  // before the menu closes
constexpr uint16_t beforeTypingMs = 1050;   // the cursor blinks in the empty Name field
constexpr uint16_t afterTypingMs = 550;     // the typed name before the file opens
constexpr uint16_t beforeDoubleClickMs = 1000;
constexpr uint16_t doubleClickGapMs = 420;
constexpr uint16_t counterPassMs = 100;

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

constexpr Place walkEnd() {
    Place p = storedPointer;
    for (const Leg& leg : walkToMenu) {
        p.column -= leg.left;
        p.row -= leg.up;
    }
    return p;
}
static_assert(walkEnd().column == menuTitlePointer.column && walkEnd().row == menuTitlePointer.row);

// The pointer's own variables count from 0.
void placePointer(Place p) {
    pointerColumn = uint8_t(p.column - 1);
    pointerRow = uint16_t(p.row - 1);
}

// The stored pointer picture of the editor screen goes, and the pointer is drawn at the
// File menu's item Open..., where it stands, on the screen that has just been copied.
void redrawPointer() {
    attributeAt(storedPointer) = 0;
    attributeAt(openItemPointer) = pointerMask;
}

} // namespace

void ideParody() {
    // The banner, scrolling the screen once more.
    writeLine(banner);
    delayMs(bannerHoldMs);

    // The editor with the line of code in colour over the listing's last line.
    copyScreen(editorScreen.data());
    gotoPlace(codeLineStart);
    writePieces(codeLine);

    // The cursor at the editor's position 1:1, the pointer over its stored picture.
    gotoPlace(editorHome);
    placePointer(storedPointer);
    attributeAt(storedPointer) = pointerMask;
    delayMs(beforeWalkMs);

    // Up to the second letter of File, and a click.
    for (const Leg& leg : walkToMenu) {
        repeatStep(pointerLeft, leg.left);
        repeatStep(pointerUp, leg.up);
    }
    delayMs(beforeMenuClickMs);
    click();

    // The File menu opens (the block carries the pointer), and the pointer goes down to
    // Open...
    setCursorVisible(false);
    copyCellBlock(fileMenuBlock, fileMenuAt);
    placePointer(menuTitlePointer);
    pointerDown();
    pointerRight();
    pointerDown();
    pointerDown();

    // A click; the menu closes and the Open a File dialog appears.
    delayMs(beforeOpenClickMs);
    click();
    delayMs(afterOpenClickMs);
    copyScreen(editorScreen.data());
    redrawPointer();
    copyCellBlock(openFileBlock, openFileAt);

    // The code line again beside the shadow; the typed file in the list and the information
    // line.
    gotoPlace(codeLineStart);
    writePieces(shadowedCodeLine);
    gotoPlace(fileListEntry);
    textAttribute = fileListEntryAttribute;
    writeText(fileName);
    gotoPlace(informationLine);
    textAttribute = informationLineAttribute;
    writeLine(fileName);

    // The name typed into the Name field.
    gotoPlace(nameField);
    textAttribute = nameFieldAttribute;
    setCursorVisible(true);
    delayMs(beforeTypingMs);
    writeText(firstTypedLetter);
    gotoCell(nameField.column + 1, nameField.row);
    click();
    delayMs(uint16_t(keyPauseMs + random(keyPauseSpreadMs)));
    typeText(restOfTypedName);
    setCursorVisible(false);
    delayMs(afterTypingMs);

    // The file open in a second window, titled with its name; the pointer again.
    copyScreen(twoWindowScreen.data());
    gotoPlace(frontTitleStart);
    textAttribute = frontTitleAttribute;
    writeText(frontTitle);
    redrawPointer();

    // A double click in the front window.
    gotoPlace(frontEditorHome);
    setCursorVisible(true);
    delayMs(beforeDoubleClickMs);
    click();
    delayMs(doubleClickGapMs);
    click();
    setCursorVisible(false);

    // The Compiling box, its bottom shadow and the file's name in it.
    copyCellBlock(compilingBlock, compilingAt);
    for (int x = compilingShadowFirstColumn; x <= compilingShadowLastColumn; ++x) {
        attributeAt({x, compilingShadowRow}) = shadowAttribute;
    }
    textAttribute = compilingAttribute;
    gotoPlace(mainFileName);
    writeText(fileName);
    gotoPlace(compilingFileName);
    writeText(fileName);

    // The counters run: free memory, total lines, line number.
    for (int pass = 0; pass < counterPasses; ++pass) {
        gotoPlace(freeMemoryCounter);
        writeNumber(random(counterRange), counterWidth);
        gotoPlace(totalLinesCounter);
        writeNumber(random(counterRange), counterWidth);
        gotoPlace(lineNumberCounter);
        writeNumber(random(counterRange), counterWidth);
        delayMs(counterPassMs);
    }
}

} // namespace qx

// SPDX-License-Identifier: MIT
// Typing helpers: the typewriter, the key click, the cursor, screen copies and the pointer.
#include "textscenes/typing.h"

#include "machine/machine.h"

#include <cstring>

namespace qx {


namespace {
constexpr uint16_t clickHz = 200;
constexpr uint16_t clickMs = 2;
constexpr size_t longestTypedText = 255;
} // namespace

void click() {
    speakerOn(clickHz);
    delayMs(clickMs);
    speakerOff();
}

void typeText(std::string_view text) {
    for (char c : text.substr(0, longestTypedText)) {
        writeChar(uint8_t(c));
        click();
        delayMs(uint16_t(keyPauseMs + random(keyPauseSpreadMs)));
    }
    newLine();
    click();
}

void setCursorVisible(bool on) {
    // A first scan line below the last hides the cursor.
    constexpr uint8_t hiddenCursorFirst = 14;
    constexpr uint8_t hiddenCursorLast = 0;
    if (on) {
        setCursorShape(normalCursorFirst, normalCursorLast);
    } else {
        setCursorShape(hiddenCursorFirst, hiddenCursorLast);
    }
}

void copyScreen(const uint8_t* source) { std::memcpy(textScreen(), source, textScreenBytes); }

void copyCellRows(const uint8_t* block, int stride, int bytesPerRow, int rows, int destination) {
    uint8_t* screen = textScreen();
    for (int r = 0; r < rows; ++r) {
        for (int j = 0; j < bytesPerRow; ++j) {
            const int at = destination + r * textRowBytes + j;
            if (at >= 0 && at < textScreenBytes) screen[at] = block[r * stride + j];
        }
    }
}

namespace {

// The walks stay on the screen; the wrap only keeps a stray step inside the text page.
uint8_t& pointerAttribute() {
    return textScreen()[(pointerRow * textRowBytes + pointerColumn * 2 + 1) % textScreenBytes];
}

// One pointer step: pause, restore the old cell, move, highlight the new cell.
template <typename Move>
void pointerStep(Move move) {
    delayMs(random(30));
    pointerAttribute() ^= pointerMask;
    move();
    pointerAttribute() ^= pointerMask;
}

} // namespace

void pointerLeft() {
    pointerStep([] { --pointerColumn; });
}
void pointerUp() {
    pointerStep([] { --pointerRow; });
}
void pointerRight() {
    pointerStep([] { ++pointerColumn; });
}
void pointerDown() {
    pointerStep([] { ++pointerRow; });
}

} // namespace qx

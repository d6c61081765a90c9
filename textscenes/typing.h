// Typing helpers: text typed key by key with a click, the text cursor shown and hidden,
// whole screens and rectangles that change at once, and the one-cell mock mouse pointer.
#pragma once

#include "textscenes/scene_state.h"

#include <cstdint>
#include <string_view>

namespace qx {

// Pointer state, set by a scene before each walk.  Columns and rows count from 0.
inline uint8_t& pointerColumn = textSceneState.pointerColumn;
inline uint16_t& pointerRow = textSceneState.pointerRow;
constexpr uint8_t pointerMask = 110; // 6Eh: flips background bits 1-2, foreground bits 1-3

void typeText(std::string_view text); // at most 255 characters; ends the line
void click();                         // 200 Hz for 2 ms
void setCursorVisible(bool on);
void copyScreen(const uint8_t* source); // 4,000 bytes
void copyCellBlock(const uint8_t* block, int stride, int bytesPerRow, int rows,
                   int destination);

void pointerLeft();
void pointerUp();
void pointerRight();
void pointerDown();

} // namespace qx

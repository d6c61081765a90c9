// SPDX-License-Identifier: MIT
// Typing helpers: text typed key by key with a click, the text cursor shown and hidden,
// whole screens and rectangles that change at once, and the one-cell mock mouse pointer.
#pragma once

#include "textscenes/scene_state.h"

#include <array>
#include <cstdint>
#include <string_view>

namespace qx {

// Pointer state, set by a scene before each walk.  Columns and rows count from 0.
inline uint8_t& pointerColumn = textSceneState.pointerColumn;
inline uint16_t& pointerRow = textSceneState.pointerRow;
constexpr uint8_t pointerMask = 110; // 6Eh: flips background bits 1-2, foreground bits 1-3

// The pause after each typed key: keyPauseMs plus a random 0..keyPauseSpreadMs - 1.
constexpr uint16_t keyPauseMs = 70;
constexpr uint16_t keyPauseSpreadMs = 60;

void typeText(std::string_view text); // at most 255 characters; ends the line
void click();                         // 200 Hz for 2 ms
void setCursorVisible(bool on);
void copyScreen(const uint8_t* source); // 4,000 bytes

// A stored rectangle of text-page bytes, kept row after row with its own row stride, of
// which the first `CopiedBytes` of each row reach the screen.
template <int StrideBytes, int RowCount, int CopiedBytes = StrideBytes>
struct CellBlock {
    static_assert(0 < CopiedBytes && CopiedBytes <= StrideBytes);
    static constexpr int stride = StrideBytes;
    static constexpr int rows = RowCount;
    static constexpr int copiedBytes = CopiedBytes;
    std::array<uint8_t, StrideBytes * RowCount> bytes;

    const uint8_t* data() const { return bytes.data(); }
    // Cell (x, y) of the block, both from 1.
    uint8_t character(int x, int y) const { return bytes[(y - 1) * stride + (x - 1) * 2]; }
    uint8_t attribute(int x, int y) const { return bytes[(y - 1) * stride + (x - 1) * 2 + 1]; }
};

// `rows` rows of `bytesPerRow` bytes from a block of row stride `stride` to the text page,
// its first row at byte offset `destination`; bytes that would fall off the page are dropped.
void copyCellRows(const uint8_t* block, int stride, int bytesPerRow, int rows, int destination);

// A stored block laid over the text page at byte offset `destination`.
template <int S, int R, int C>
void copyCellBlock(const CellBlock<S, R, C>& block, int destination) {
    copyCellRows(block.data(), S, C, R, destination);
}

void pointerLeft();
void pointerUp();
void pointerRight();
void pointerDown();

} // namespace qx

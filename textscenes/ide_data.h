// SPDX-License-Identifier: MIT
// The stored screens of the mock development environment: two whole text screens shown with
// copyScreen and three rectangles laid over them with copyCellBlock.  They are constant
// data, built into the program at compile time from their renderings and colour rules.
#pragma once

#include "machine/platform.h"
#include "textscenes/typing.h"

#include <array>
#include <cstdint>

namespace qx {

// A whole 80x25 text page: 2,000 (character, attribute) pairs in screen order.
using ScreenImage = std::array<uint8_t, textScreenBytes>;

// The environment with one editor window, its listing and the picture of the mouse pointer.
extern const ScreenImage editorScreen;
// The environment after a file has been opened: a second editor window in front of the first.
extern const ScreenImage twoWindowScreen;

// The File menu, opened, with its shadow: 25 cells by 21 rows.
using FileMenuBlock = CellBlock<50, 21>;
extern const FileMenuBlock fileMenuBlock;
// The Open a File dialog with its shadow: 51 cells by 20 rows.
using OpenFileBlock = CellBlock<102, 20>;
extern const OpenFileBlock openFileBlock;
// The Compiling box: 48 cells by 11 rows shown, 50 cells per stored row.
using CompilingBlock = CellBlock<100, 11, 96>;
extern const CompilingBlock compilingBlock;

} // namespace qx

// SPDX-License-Identifier: MIT
// The VGA scenes' own globals, gathered in one record so that a fresh machine gets every one
// of them at its start value.  The scenes use them by their plain names, declared in the
// headers of the units that own them (reveal.h, factory.h, factory_picture.h).
#pragma once

#include <array>
#include <cstdint>

namespace qx {

// One falling object of the factory.  Positions and speed are 16-bit and wrap: y values from
// 65,276 up are rows above the screen (65,516 is 20 rows above).
struct Anvil {
    uint16_t x = 0;     // column of the picture's left edge
    uint16_t y = 0;     // row of the picture's top edge; 0..199 is on the screen
    uint16_t prevX = 0; // where it was last drawn, to be wiped in the next update
    uint16_t prevY = 0;
    uint16_t speed = 0; // one-pixel fall steps in the next update; 0 while at rest
};
constexpr int anvilCount = 7;

// The factory's 28 colours (red, green, blue); the stored table is in factory_picture.cpp.
constexpr int scenePaletteEntries = 28;
using ScenePaletteTable = std::array<uint8_t, scenePaletteEntries * 3>;
ScenePaletteTable storedScenePalette();

struct VgaSceneState {
    uint8_t* PictureBuffer = nullptr;
    Anvil anvils[anvilCount] = {};
    uint16_t frameCounter = 0;
    ScenePaletteTable ScenePalette = storedScenePalette();
};
extern VgaSceneState vgaSceneState;

// Every global of the VGA scenes back to its start value (the scene palette to the stored
// colours).
void resetVgaScenes();

} // namespace qx

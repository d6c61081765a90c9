// SPDX-License-Identifier: MIT
// The factory scene's still picture: its palette, its stored pictures and the drawing
// primitives, all writing palette indices straight into the visible FrameBuffer.
//
// Every argument is a 16-bit word and every offset is computed modulo 65,536, so a picture
// placed partly above the screen lands in the window's hidden tail or wraps to the top.
#pragma once

#include "vgascenes/scene_state.h"

#include <array>
#include <cstdint>

namespace qx {

// A stored picture: one palette index per pixel, row by row, top row first.
template <int W, int H>
struct StoredPicture {
    static constexpr int width = W;
    static constexpr int height = H;
    uint8_t pixels[W * H];

    constexpr uint8_t at(int row, int column) const { return pixels[row * W + column]; }
};

using SignPicture = StoredPicture<48, 28>;

extern const StoredPicture<12, 12> WallTile;  // the brick pattern, no transparency
extern const StoredPicture<7, 7> BeltLeftEnd; // belt pieces: 26 is transparent, 0 is drawn
extern const StoredPicture<6, 7> BeltMiddle;
extern const StoredPicture<7, 7> BeltRightEnd;
extern const StoredPicture<50, 23> CrateSprite; // the rest: 0 is transparent
extern const StoredPicture<50, 5> PillowsLabel;
extern const SignPicture SignForward;
extern const SignPicture SignReverse;
extern const StoredPicture<6, 4> AnvilSprite;

// The logo lettering: offsets relative to the base that drawLogo receives, all in colour 27,
// within rows 27..50 and columns 10..98 of that base.
constexpr int logoPixelCount = 727;
extern const std::array<uint16_t, logoPixelCount> LogoPixels;

// The scene's 28 colours (red, green, blue), loaded into DAC entries 0..27.  Entries 1..8
// are the belt colours; the animation rotates them in this table, so the rotations
// accumulate.  The table starts with the stored colours (`storedScenePalette()`); a fresh
// machine brings them back.
inline ScenePaletteTable& ScenePalette = vgaSceneState.ScenePalette;

// The palette indices of the picture that the animation tells apart.
namespace colour {
constexpr uint8_t ramp = 11;
constexpr uint8_t anvilLight = 16; // also the floor's edge
constexpr uint8_t crateInside = 18;
constexpr uint8_t crateBody = 19;
constexpr uint8_t crateRim = 20;
constexpr uint8_t floor = 26;
constexpr uint8_t logo = 27;
} // namespace colour

void drawFactoryPicture();
void fillWall();
void drawLogo(uint16_t base);
void drawBelt(uint16_t x, uint16_t y, uint16_t middles, bool reversed);
void plotPixel(uint16_t x, uint16_t y, uint8_t colour);
void drawLine(int16_t x1, int16_t y1, int16_t x2, int16_t y2, uint8_t colour);
void drawCrate(uint16_t x, uint16_t y);
void drawCrateLabel(uint16_t x, uint16_t y);
void drawSign(const SignPicture& sign); // top-left at (201, 161)
void drawAnvil(uint16_t x, uint16_t y);
void restoreWall(uint16_t x, uint16_t y); // the 6 x 4 area under an anvil, and the crate

} // namespace qx

// SPDX-License-Identifier: MIT
// How the closing picture uses its 256 colours and its screen, shared by the palette, the
// generator and the tests.
//
// The reveal lights the palette a few entries at a time, so the picture is composed by
// index: 1..4 draw the logo's outline (the first thing seen, flickering in), 5..13 a neon
// sign and the group's name (they light up one after another while the picture is still
// displaced), 255 the bright stars (white from the first flicker on), 16..254 everything
// else (black until the picture stands in place, then all at once).  Rows 148..185,
// columns 13..310 are wiped in column by column at the very end: the farewell text lives
// there.  Rows 186..199 and the wipe's outer columns are never shown and stay black.
#pragma once

#include "vgascenes/picture_palette.h" // picturePalette, the colours drawn with

#include <cstdint>

namespace qx::art {

constexpr int width = 320;
constexpr int height = 200;
// The picture as the show holds it: offsets 0..64,000, offset n being screen offset n.
// The file holds offsets 1..64,000; offset 0 (pixel (0, 0)) is never loaded.
constexpr int bufferSize = 64'001;
constexpr int fileSize = 64'000;

// ---------------------------------------------------------------- indices

// Seen during the flicker: the logo's bevelled outline.
constexpr uint8_t logoLight = 1; // lit edges
constexpr uint8_t logoBlue = 2;  // edges turned away from the light
constexpr uint8_t logoTeal = 3;  // edges across the light
constexpr uint8_t logoDark = 4;  // the outer rim
// Lit by the reveal itself, kept to the end (their table entries are never loaded).
constexpr uint8_t signOuterTube = 5; // white, then red
constexpr uint8_t groupName = 6;     // flickers, settles pale blue
constexpr uint8_t signInnerTube = 7; // red, magenta, purple
constexpr uint8_t firstLetter = 8;   // 8..13: the sign's letters, lit one by one, green
constexpr uint8_t lastLetter = 13;
// Ramps, 16..251.
constexpr uint8_t skyHorizon = 16, skyZenith = 47;           // night sky, horizon glow to zenith
constexpr uint8_t chromeFirst = 48, chromeLast = 63;         // logo body
constexpr uint8_t greyFirst = 64, greyLast = 79;             // moon, halo, dim stars, glints
constexpr uint8_t houseFirst = 80, houseLast = 95;           // buildings
constexpr uint8_t lampFirst = 96, lampLast = 111;            // lit windows (100 is one of them)
constexpr uint8_t waterFirst = 112, waterLast = 127;         // the river
constexpr uint8_t shimmerFirst = 128, shimmerLast = 143;     // lights reflected in the river
constexpr uint8_t greenGlowFirst = 144, greenGlowLast = 159; // glow of the letters
constexpr uint8_t purpleGlowFirst = 160, purpleGlowLast = 175;
constexpr uint8_t redGlowFirst = 176, redGlowLast = 191;
constexpr uint8_t blueGlowFirst = 192, blueGlowLast = 199;
constexpr uint8_t goldFirst = 200, goldLast = 215;   // the big farewell line
constexpr uint8_t frostFirst = 216, frostLast = 231; // the smaller lines
constexpr uint8_t ruleFirst = 232, ruleLast = 247;   // the line above the text
constexpr uint8_t boardFirst = 248, boardLast = 251; // the sign's board
constexpr uint8_t shadowRed = 252; // shadows of the farewell text: dark red, at the very end
constexpr uint8_t steel = 253;     // the sign's legs and the masts
constexpr uint8_t nearBlack = 254; // the line under the rule
constexpr uint8_t starWhite = 255; // bright stars and glints

// ---------------------------------------------------------------- places

// The reveal first shows the picture 16,255 offsets on (50 rows down, 255 pixels right),
// then 255 offsets on: columns 65..319 appear 65 pixels to the left, columns 0..64 at the
// right edge.  Every element lit during the reveal sits in one of these two column ranges
// so that it is never cut in two.
constexpr int splitColumn = 65;

// Rows copied in place at once, and the band wiped in afterwards.
constexpr int rowsShownAtOnce = 150;
constexpr int wipeTop = 148, wipeBottom = 185, wipeLeft = 13, wipeRight = 310;

// The pixel that the reveal sets to 255 at the end: the evening star beside the moon.
constexpr int lastStarX = 75, lastStarY = 28;

} // namespace qx::art

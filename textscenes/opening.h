// SPDX-License-Identifier: MIT
// The opening scenes: the warning before the gate, three flashes of random characters, the
// mock memory count and the mock DOS start-up that ends with "zork" typed at the prompt.
#pragma once

#include "textscenes/scene_state.h"

#include <cstdint>

namespace qx {

// One full text screen of random bytes, obtained by `noiseFlashes` and never given back.
inline uint8_t*& noiseBuffer = textSceneState.noiseBuffer;

// The warning text, written from the cursor onto the screen as the program found it; leaves
// textAttribute 7.
void warningScreen();

// A cleared screen without cursor, three frames of random characters in random colours, then
// a fresh text mode with the cursor back and foreground 7.  Draws 12,000 random values.
void noiseFlashes();

// Row 1 counts 00064 KB OK up to 00640 KB OK in place; the cursor stays at (1,1).
void memoryCount();

// The mock DOS start-up below the memory count: date and time prompts answered with Enter,
// the version banner and "zork" typed at the prompt.
void bootParody();

} // namespace qx

// SPDX-License-Identifier: MIT
// The text scenes' own globals, gathered in one record so that a fresh machine gets every
// one of them at its start value.  The scenes use them by their plain names, declared in the
// headers of the units that own them (typing.h, opening.h).
#pragma once

#include <cstdint>

namespace qx {

struct TextSceneState {
    uint8_t pointerColumn = 0;
    uint16_t pointerRow = 0;
    uint8_t* noiseBuffer = nullptr;
};
extern TextSceneState textSceneState;

// Every global of the text scenes back to its start value.
void resetTextScenes();

} // namespace qx

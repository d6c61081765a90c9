// SPDX-License-Identifier: MIT
// The factory scene: rotating belt colours, seven anvils riding the belts and falling into
// the crate, the sign's flicker, and the reversed run that drops the anvils to the floor.
#pragma once

#include "vgascenes/scene_state.h"

#include <cstdint>

namespace qx {

// Anvil k (1..7) is anvils[k - 1]; they are always updated in that order.
inline Anvil (&anvils)[anvilCount] = vgaSceneState.anvils;

// Ends both runs: from 65,100 up through the wrap to 0 (436 frames), then on to 130.
inline uint16_t& frameCounter = vgaSceneState.frameCounter;

enum class BeltDirection { forward, backward };

// The whole scene; returns with its last frame on the screen, still in mode 13h.
void factoryScene();

// One colour rotation step of the belt entries in ScenePalette, then DAC entries 1..8.
void rotateBeltColours(BeltDirection direction);

// The palette index under the anvil: the first of the six pixels of the row just below its
// picture that is not an open colour, or the sixth if all are open.
uint8_t probeBelow(const Anvil& anvil);

// One anvil's update in one frame; d is +1 in the forward run and -1 in the reverse run.
void updateAnvil(Anvil& anvil, int d);

// One frame's work: the rotation and the seven updates (the frame's pause not included).
void factoryFrame(BeltDirection direction);

// The sign's flicker: 50 passes of random colours over its opaque pixels.
void meltSign();

} // namespace qx

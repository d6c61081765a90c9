// The factory scene: rotating belt colours, seven anvils riding the belts and falling into
// the crate, the sign's flicker, and the reversed run that drops the anvils to the floor.
#pragma once

#include <cstdint>

namespace qx {

// One falling object.  Positions and speed are 16-bit and wrap: y values from 65,276 up are
// rows above the screen (65,516 is 20 rows above).
struct Anvil {
    uint16_t x = 0;     // column of the picture's left edge
    uint16_t y = 0;     // row of the picture's top edge; 0..199 is on the screen
    uint16_t prevX = 0; // where it was last drawn, to be wiped in the next update
    uint16_t prevY = 0;
    uint16_t speed = 0; // one-pixel fall steps in the next update; 0 while at rest
};

// Anvil k (1..7) is anvils[k - 1]; they are always updated in that order.
constexpr int anvilCount = 7;
extern Anvil anvils[anvilCount];

// Ends both runs: from 65,100 up through the wrap to 0 (436 frames), then on to 130.
extern uint16_t frameCounter;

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

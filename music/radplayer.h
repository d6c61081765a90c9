// SPDX-License-Identifier: MIT
// The sequencer: once per timer tick it counts down to the next line, plays the stored
// entries of that line, walks the order list and steps the running effects.
#pragma once

#include "music/opldriver.h"

#include <cstdint>

namespace qx {

struct RadPlayer {
    // Written by the foreground only while false; read by the interrupt under the interrupt
    // lock.  startModule sets it last, stopMusic clears it first.
    bool musicPlaying = false;
    uint8_t songSpeed = 0;    // ticks per line
    uint8_t speedCounter = 0; // ticks still to wait before the next line tick
    uint8_t currentLine = 0;  // 0..63
    uint16_t orderPos = 0;
    uint16_t linePos = 0; // next stored line of the current pattern; 0 = none left
    bool imageOwned = false;
    uint32_t imageSize = 0;
    uint8_t* ownedImage = nullptr; // the block that stopMusic gives back when imageOwned

    int8_t pitchSlide[oplChannels] = {};
    int8_t volumeSlide[oplChannels] = {};
    bool portaActive[oplChannels] = {};
    uint8_t portaSpeed[oplChannels] = {};
    uint16_t portaTarget[oplChannels] = {};
};
extern RadPlayer radPlayer;

void sequencerTick();
void stopMusic();

// What playEntry answers: continue, or a pattern break to line `breakLine` of the next pattern.
struct EntryResult {
    bool patternBreak = false;
    uint8_t breakLine = 0;
};
EntryResult playEntry(uint8_t channel, uint8_t noteByte, uint8_t instrEffectByte,
                      uint8_t parameter);
void advanceOrder();
void updateEffects();

} // namespace qx

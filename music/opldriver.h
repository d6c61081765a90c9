// SPDX-License-Identifier: MIT
// Register-level driver of the OPL2 on the FM card: detection, reset, and the channel
// operations of the sequencer (instrument, key on/off, linear pitch, volume).
//
// The driver keeps copies of three registers of each of the nine melodic channels and reads
// a channel's pitch and volume from them, never from the chip.
//   volume = 63 - (shadowLevel AND 3Fh), 0..63
//   pitch  = block * 344 + F-number - 342, 344 steps per octave; pitches 0..2751 are blocks
//            0..7 with F-numbers 342..685.
#pragma once

#include <cstdint>

namespace qx {

constexpr int oplChannels = 9;

struct OplDriver {
    uint16_t oplPort = 0x388; // address/status; data at oplPort + 1
    bool chipPresent = false;
    uint8_t masterVolume = 64;             // every volume is scaled by masterVolume / 64
    uint8_t shadowLevel[oplChannels] = {}; // carrier 40h-group register
    uint8_t shadowA0[oplChannels] = {};    // F-number bits 0-7
    uint8_t shadowB0[oplChannels] = {};    // key on, block, F-number bits 8-9
};
extern OplDriver oplDriver;

// Register number of each channel's modulator in the 20h group; the carrier is 3 above.
inline constexpr uint8_t operatorBase[oplChannels] = {0x20, 0x21, 0x22, 0x28, 0x29,
                                                      0x2A, 0x30, 0x31, 0x32};
// F-numbers of C#, D, D#, E, F, F#, G, G#, A, A#, B, C ([1..12]).
inline constexpr uint16_t noteFreq[13] = {0,   363, 385, 408, 432, 458, 485,
                                          514, 544, 577, 611, 647, 686};

void oplWrite(uint8_t reg, uint8_t value); // 6 status reads after the address, 22 after the data
void oplWriteDetect(uint8_t reg, uint8_t value); // 6 and 35: only for detectOpl
uint8_t oplStatus();
void detectOpl(); // sets chipPresent (takes at least 80 ms of show time); resets a found chip
void resetOpl();  // 214 writes, 20h..F5h: every channel silent and keyed off
void loadInstrument(uint8_t channel, const uint8_t* r); // r: the 11 bytes of a record
void keyOff(uint8_t channel);
void noteOn(uint8_t channel, uint8_t note, uint8_t octave); // note 1..12
uint16_t getPitch(uint8_t channel);
void setPitch(uint8_t channel, uint16_t pitch);
void setVolume(uint8_t channel, uint8_t volume);
void refreshVolume(uint8_t channel);

} // namespace qx

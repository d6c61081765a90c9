// SPDX-License-Identifier: MIT
// OPL2 driver: every register write goes through the two card ports with the status-port
// reads that give the chip time to take the address and the data.
#include "music/opldriver.h"

#include "machine/machine.h"
#include "machine/pc.h"
#include "music/fmcard.h"

namespace qx {

OplDriver oplDriver;

namespace {

void writeWithWaits(uint8_t reg, uint8_t value, int readsAfterData) {
    // The pair must not be split by a write from the interrupt.
    InterruptsDisabled lock;
    const uint16_t port = oplDriver.oplPort;
    fmPortOut(port, reg);
    for (int i = 0; i < 6; ++i) fmPortIn(port);
    fmPortOut(uint16_t(port + 1), value);
    for (int i = 0; i < readsAfterData; ++i) fmPortIn(port);
}

uint8_t carrierLevelRegister(uint8_t channel) { return uint8_t(operatorBase[channel] + 0x23); }

} // namespace

void oplWrite(uint8_t reg, uint8_t value) { writeWithWaits(reg, value, 22); }
void oplWriteDetect(uint8_t reg, uint8_t value) { writeWithWaits(reg, value, 35); }
uint8_t oplStatus() { return fmPortIn(oplDriver.oplPort); }

// Long enough for timer 1's one step (80 us) to overflow many times over.
constexpr uint16_t timer1WaitMs = 80;

void detectOpl() {
    oplWriteDetect(0x04, 0x60); // mask both timers
    oplWriteDetect(0x04, 0x80); // reset the timer flags
    const uint8_t s1 = oplStatus();
    oplWriteDetect(0x02, 0xFF); // timer 1: one step to overflow
    oplWriteDetect(0x04, 0x21); // start timer 1, timer 2 masked
    delayMs(timer1WaitMs);
    const uint8_t s2 = oplStatus();
    oplWriteDetect(0x04, 0x60);
    oplWriteDetect(0x04, 0x80);
    oplDriver.chipPresent = (s1 & 0xE0) == 0x00 && (s2 & 0xE0) == 0xC0;
    if (oplDriver.chipPresent) resetOpl();
}

void resetOpl() {
    for (int reg = 0x20; reg <= 0xF5; ++reg) {
        oplWrite(uint8_t(reg), reg >= 0x43 && reg <= 0x54 ? 0x3F : 0x00);
    }
}

void loadInstrument(uint8_t channel, const uint8_t* r) {
    if (channel >= oplChannels) return;
    const uint8_t m = uint8_t(operatorBase[channel] - 0x20);
    oplDriver.shadowLevel[channel] = r[2];
    oplWrite(uint8_t(0x20 + m), r[1]);
    oplWrite(uint8_t(0x23 + m), r[0]);
    oplWrite(uint8_t(0x40 + m), r[3]);
    oplWrite(uint8_t(0x43 + m), r[2]);
    oplWrite(uint8_t(0x60 + m), r[5]);
    oplWrite(uint8_t(0x63 + m), r[4]);
    oplWrite(uint8_t(0x80 + m), r[7]);
    oplWrite(uint8_t(0x83 + m), r[6]);
    oplWrite(uint8_t(0xE0 + m), r[10]);
    oplWrite(uint8_t(0xE3 + m), r[9]);
    oplWrite(uint8_t(0xC0 + channel), r[8]);
}

void keyOff(uint8_t channel) {
    if (channel >= oplChannels) return;
    oplDriver.shadowB0[channel] &= 0xDF;
    oplWrite(uint8_t(0xB0 + channel), oplDriver.shadowB0[channel]);
}

void noteOn(uint8_t channel, uint8_t note, uint8_t octave) {
    if (channel >= oplChannels || note < 1 || note > 12) return;
    refreshVolume(channel);
    const uint16_t f = noteFreq[note];
    oplDriver.shadowA0[channel] = uint8_t(f & 0xFF);
    oplDriver.shadowB0[channel] = uint8_t(0x20 | ((octave & 7) << 2) | (f >> 8));
    oplWrite(uint8_t(0xA0 + channel), oplDriver.shadowA0[channel]);
    oplWrite(uint8_t(0xB0 + channel), oplDriver.shadowB0[channel]);
}

uint16_t getPitch(uint8_t channel) {
    if (channel >= oplChannels) return 0;
    const uint8_t b0 = oplDriver.shadowB0[channel];
    const unsigned block = (b0 >> 2) & 7;
    const unsigned fnum = (b0 & 3u) * 256 + oplDriver.shadowA0[channel];
    return uint16_t(block * 344 + fnum - 342);
}

void setPitch(uint8_t channel, uint16_t pitch) {
    if (channel >= oplChannels) return;
    unsigned block = pitch / 344;
    unsigned f = pitch % 344 + 342;
    if (block > 7) {
        // Above block 7 the octave no longer fits the register: stay in block 7 and go on
        // raising the F-number, up to its 10-bit top.  So the C of octave 7 (F-number 686)
        // reads back as itself and a long slide stops at the highest pitch the chip has.
        block = 7;
        f = pitch - 7u * 344 + 342 > 1023 ? 1023 : pitch - 7u * 344 + 342;
    }
    uint8_t& b0 = oplDriver.shadowB0[channel];
    b0 = uint8_t((b0 & 0xE0) | (block << 2) | (f >> 8));
    oplWrite(uint8_t(0xB0 + channel), b0);
    oplDriver.shadowA0[channel] = uint8_t(f & 0xFF);
    oplWrite(uint8_t(0xA0 + channel), oplDriver.shadowA0[channel]);
}

void setVolume(uint8_t channel, uint8_t volume) {
    if (channel >= oplChannels) return;
    uint16_t level = uint16_t((oplDriver.masterVolume * volume) >> 6);
    if (level >= 64) level = 63;
    uint8_t& shadow = oplDriver.shadowLevel[channel];
    shadow = uint8_t((shadow & 0xC0) | (63 - level));
    oplWrite(carrierLevelRegister(channel), shadow);
}

void refreshVolume(uint8_t channel) {
    if (channel >= oplChannels) return;
    setVolume(channel, uint8_t(63 - (oplDriver.shadowLevel[channel] & 0x3F)));
}

} // namespace qx

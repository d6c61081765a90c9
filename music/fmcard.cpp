// SPDX-License-Identifier: MIT
// The FM card: address latch, data port and status register with both chip timers, in
// front of the Nuked OPL3 core in OPL2 mode.
#include "music/fmcard.h"

#include "machine/machine.h"
#include "machine/pc.h"

#include <algorithm>

extern "C" {
#include <adplug/nukedopl.h>
}

namespace qx {

namespace {

// The chip's timers count in steps of 4 (timer 1, 80 us) and 16 (timer 2, 320 us) of its
// own sample periods: 288 and 1,152 cycles of the 3.58 MHz chip clock.
constexpr int64_t timer1StepSamples = 4;
constexpr int64_t timer2StepSamples = 16;

struct ChipTimer {
    uint8_t preset = 0;   // registers 02h / 03h
    bool running = false; // start bit of register 04h
    bool masked = false;  // mask bit of register 04h
    bool expired = false; // the status flag; sticky until the IRQ reset bit clears it
    int64_t startNs = 0;  // when the count began at the preset value
    int64_t overflowsSeen = 0;
    int64_t stepSamples = 0;

    // The count runs from the preset to 256, overflows, reloads and goes on: an unmasked
    // timer raises its flag at every overflow up to `now`.
    void update(int64_t nowNs) {
        if (!running || nowNs < startNs) return;
        const int64_t elapsedSamples = (nowNs - startNs) * audioRateHz / 1000000000;
        const int64_t overflows = elapsedSamples / ((256 - int64_t(preset)) * stepSamples);
        if (overflows > overflowsSeen && !masked) expired = true;
        overflowsSeen = overflows;
    }
};

struct FmCard {
    bool present = false;
    bool statusReadsZero = false;
    uint8_t latch = 0;
    ChipTimer timer1{.stepSamples = timer1StepSamples};
    ChipTimer timer2{.stepSamples = timer2StepSamples};
    // After a reset the chip renders exact zeros until a register other than the timers'
    // (02h-04h) is written, so until then it is not run at all: the chip detection leaves
    // it idle, and the show's first minute costs no synthesis.
    bool maySound = false;
    opl3_chip chip{};
};

class FmSource final : public SoundSource {
public:
    void render(int16_t* stereo, size_t frames) override { renderFm(stereo, frames); }
};

FmCard card;
FmSource source;

int64_t cardTimeNs() { return inInterrupt() ? interruptTimeNs() : showTimeNs(); }

void writeTimerControl(uint8_t value, int64_t now) {
    card.timer1.update(now);
    card.timer2.update(now);
    if (value & 0x80) { // IRQ reset: clears both flags, the other bits are not looked at
        card.timer1.expired = false;
        card.timer2.expired = false;
        return;
    }
    auto control = [now](ChipTimer& t, bool masked, bool start) {
        t.masked = masked;
        if (start && !t.running) {
            t.startNs = now;
            t.overflowsSeen = 0;
        }
        t.running = start;
    };
    control(card.timer1, (value & 0x40) != 0, (value & 0x01) != 0);
    control(card.timer2, (value & 0x20) != 0, (value & 0x02) != 0);
}

} // namespace

void resetFmCard(FmCardKind kind) {
    InterruptsDisabled lock;
    const bool present = kind != FmCardKind::absent;
    card.present = present;
    card.statusReadsZero = kind == FmCardKind::statusReadsZero;
    card.latch = 0;
    card.timer1 = ChipTimer{.stepSamples = timer1StepSamples};
    card.timer2 = ChipTimer{.stepSamples = timer2StepSamples};
    card.maySound = false;
    OPL3_Reset(&card.chip, audioRateHz);
    setFmSource(present ? &source : nullptr);
}

bool fmCardPresent() {
    InterruptsDisabled lock;
    return card.present;
}

void fmPortOut(uint16_t port, uint8_t value) {
    InterruptsDisabled lock;
    if (!card.present) return;
    if (port == fmAddressPort) {
        card.latch = value;
        return;
    }
    if (port != fmDataPort) return;
    const uint8_t reg = card.latch;
    ShowEvent e = makeEvent(ShowEvent::Kind::opl, value);
    e.reg = reg;
    recordEvent(e);
    switch (reg) {
    case 0x02: card.timer1.preset = value; break;
    case 0x03: card.timer2.preset = value; break;
    case 0x04: writeTimerControl(value, cardTimeNs()); break;
    default: break;
    }
    if (reg < 0x02 || reg > 0x04) card.maySound = true;
    // Bank 0 only: the card decodes no second register set, so the core stays an OPL2.
    OPL3_WriteReg(&card.chip, reg, value);
}

uint8_t fmPortIn(uint16_t port) {
    InterruptsDisabled lock;
    if (!card.present || port != fmAddressPort) return 0xFF;
    if (card.statusReadsZero) return 0x00;
    if (card.timer1.running || card.timer2.running) {
        const int64_t now = cardTimeNs();
        card.timer1.update(now);
        card.timer2.update(now);
    }
    uint8_t status = 0x06;
    if (card.timer1.expired) status |= 0x40;
    if (card.timer2.expired) status |= 0x20;
    if (status & 0x60) status |= 0x80;
    return status;
}

void renderFm(int16_t* stereo, size_t frames) {
    InterruptsDisabled lock;
    if (!card.present || !card.maySound) {
        std::fill(stereo, stereo + 2 * frames, int16_t(0));
        return;
    }
    for (size_t i = 0; i < frames; ++i) OPL3_Generate(&card.chip, stereo + 2 * i);
}

} // namespace qx

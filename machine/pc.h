// SPDX-License-Identifier: MIT
// The PC hardware that the music subsystem programs directly: the interrupt flag, the
// interrupt vector table entry 08h (IRQ 0), the interrupt controller's end-of-interrupt,
// channel 0 of the programmable interval timer, and the audio clock that stands in for the
// timer's interrupts.
//
// The audio clock renders the FM card's samples at 49,716 Hz and, in sample time, calls the
// handler in vector 08h whenever a PIT period (the programmed divisor, in counts of the
// 1,193,182 Hz input clock) has elapsed, so ticks are sample-exact and jitter-free.  Disabling
// interrupts takes the lock that the audio clock holds while it renders and runs handlers.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qx {

constexpr uint32_t pitInputHz = 1193182;
constexpr uint32_t audioRateHz = 49716;

// Show time and the audio clock's samples: the sample that sounds at `ns`, and when a
// sample sounds (both rounded down).
constexpr int64_t audioSampleAt(int64_t ns) {
    return int64_t((__extension__(__int128) ns * audioRateHz) / 1'000'000'000);
}
constexpr int64_t audioSampleNs(int64_t sample) {
    return int64_t((__extension__(__int128) sample * 1'000'000'000) / audioRateHz);
}

// ---------------------------------------------------------------- interrupt flag

void disableInterrupts(); // recursive: may be nested on one thread
void enableInterrupts();
bool inInterrupt(); // true while the audio clock runs an interrupt handler on this thread

struct InterruptsDisabled {
    InterruptsDisabled() { disableInterrupts(); }
    ~InterruptsDisabled() { enableInterrupts(); }
    InterruptsDisabled(const InterruptsDisabled&) = delete;
    InterruptsDisabled& operator=(const InterruptsDisabled&) = delete;
};

// ---------------------------------------------------------------- vector 08h

using InterruptHandler = void (*)();
InterruptHandler getTimerVector();
void setTimerVector(InterruptHandler handler);

// The handler that was in vector 08h at start-up: the BIOS clock keeping.  It counts ticks
// and acknowledges the interrupt.
void biosTimerHandler();
uint32_t biosTickCount();

// ---------------------------------------------------------------- ports

// The interrupt controller's command port and its end-of-interrupt command.
constexpr uint16_t picCommandPort = 0x20;
constexpr uint8_t picEndOfInterrupt = 0x20;
// PIT channel 0's data port (low byte, then high byte) and the PIT's mode/command port.
constexpr uint16_t pitChannel0Port = 0x40;
constexpr uint16_t pitCommandPort = 0x43;
// Channel 0, low byte then high byte, mode 3 (square wave), binary count.
constexpr uint8_t pitChannel0SquareWave = 0x36;
// The largest divisor, written to channel 0 as 0: the standard rate of about 18.2 Hz.
constexpr uint32_t pitStandardDivisor = 65536;

void portOut(uint16_t port, uint8_t value);
uint32_t pitDivisor(); // the divisor channel 0 counts now, 1..65,536
uint32_t endOfInterruptCount();

// ---------------------------------------------------------------- sound source

// The FM card, seen from the audio clock: it renders interleaved stereo samples.
class SoundSource {
public:
    virtual ~SoundSource() = default;
    virtual void render(int16_t* stereo, size_t frames) = 0;
};
void setFmSource(SoundSource* source); // nullptr: silence

// ---------------------------------------------------------------- audio clock

// How the clock's phase is placed when the timer is reprogrammed or the vector changes.
//  - followsShowTime: the clock is run up to the show time before every foreground action
//    (the virtual backend); a change at show time T starts the new period at exactly T.
//  - free running: the audio thread runs ahead of the show; a change starts the new period
//    at the clock's current sample.
void setAudioClockFollowsShowTime(bool follows);

// Where the foreground's show time is read when the clock follows it.  The machine services
// own that time; the boot connects their clock here, so the hardware never calls up into
// them.  Unconnected, the show time reads 0.
using ShowClock = int64_t (*)();
void connectShowClock(ShowClock clock);

// Renders `frames` stereo frames into `stereo` (nullptr to drop the samples), calling the
// handler in vector 08h at every PIT period that ends inside them, before the sample at
// which it falls.  Takes the interrupt lock.
void runAudioClock(int16_t* stereo, size_t frames);

// Runs the clock up to (but not including) the sample that holds show time `showTimeNs`.
// Only meaningful when the clock follows show time.
void runAudioClockUntil(int64_t showTimeNs, int16_t* stereo, size_t capacityFrames,
                        size_t& renderedFrames);

int64_t audioClockSample(); // samples rendered so far
// Show time of the interrupt being run (valid inside a handler), in nanoseconds.
int64_t interruptTimeNs();

// Back to power-on state: vector 08h = biosTimerHandler, divisor 65,536, phase 0.  The
// wiring (the FM source, the clock's mode and the show clock) stays as it is.
void resetPcHardware();

} // namespace qx

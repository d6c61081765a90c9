// SPDX-License-Identifier: MIT
// Interrupt flag, vector 08h, PIT channel 0, interrupt controller and the audio clock.
//
// Time on the audio clock is counted in units of 1 / (1,193,182 x 49,716) s, so that a
// sample (1,193,182 units) and a PIT count (49,716 units) are both whole numbers of units
// and every interrupt falls at an exact position: no drift, no rounding that accumulates.
#include "machine/pc.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace qx {

namespace {

__extension__ typedef __int128 Units; // exact positions need more than 64 bits
constexpr Units unitsPerSample = pitInputHz;
constexpr Units unitsPerCount = audioRateHz;
constexpr Units unitsPerSecond = Units(pitInputHz) * audioRateHz;

std::recursive_mutex interruptLock;
thread_local int interruptDepth = 0; // > 0 while this thread runs a handler

struct PcState {
    InterruptHandler vector = biosTimerHandler;
    uint32_t divisor = pitStandardDivisor;
    uint8_t pitLowByte = 0;
    bool pitWaitingForHigh = false;
    uint32_t biosTicks = 0;
    uint32_t endOfInterrupts = 0;
    int64_t renderedSamples = 0; // samples rendered so far
    Units periodOrigin = 0;      // position from which the current period is counted
    int64_t periodsDone = 0;     // interrupts run since the origin
    int64_t currentInterruptNs = 0;
};
PcState pc;

// How the hardware is wired into the machine; a reset of the hardware keeps it.
struct PcWiring {
    SoundSource* fm = nullptr;
    bool followsShowTime = false;
    ShowClock showClock = nullptr;
};
PcWiring wiring;

Units showTimeUnits(int64_t ns) { return Units(ns) * unitsPerSecond / 1000000000; }

// The timer's phase starts again now: at the show time when the clock follows it, at the
// clock's own position otherwise.
void restartPeriod() {
    const int64_t now = wiring.showClock != nullptr ? wiring.showClock() : 0;
    pc.periodOrigin =
        wiring.followsShowTime ? showTimeUnits(now) : Units(pc.renderedSamples) * unitsPerSample;
    pc.periodsDone = 0;
}

Units nextInterruptPosition() {
    return pc.periodOrigin + Units(pc.periodsDone + 1) * pc.divisor * unitsPerCount;
}

// First sample index at or after a position: the interrupt runs before that sample.
int64_t sampleAtOrAfter(Units position) {
    return int64_t((position + unitsPerSample - 1) / unitsPerSample);
}

void renderSamples(int16_t*& out, int64_t count) {
    if (count <= 0) return;
    if (out != nullptr) {
        if (wiring.fm != nullptr) {
            wiring.fm->render(out, size_t(count));
        } else {
            std::fill(out, out + 2 * count, int16_t(0));
        }
        out += 2 * count;
    }
    pc.renderedSamples += count;
}

void runOneInterrupt(Units position) {
    pc.currentInterruptNs = int64_t(position * 1000000000 / unitsPerSecond);
    ++pc.periodsDone;
    InterruptHandler handler = pc.vector;
    ++interruptDepth;
    handler();
    --interruptDepth;
}

// Advances the clock to sample `target`, running every interrupt whose position is at most
// `limit`, each before the sample at which it falls.  Called with the lock held.
void advance(int16_t*& out, int64_t target, Units limit) {
    constexpr int64_t maxPiece = 128; // bounds how long the foreground can wait for the lock
    while (pc.renderedSamples < target) {
        const Units next = nextInterruptPosition();
        const int64_t fireAt = sampleAtOrAfter(next);
        if (fireAt <= pc.renderedSamples && next <= limit) {
            if (pc.vector == biosTimerHandler && out == nullptr) {
                // Nothing but the clock keeping: count the ticks without calling anything.
                ++pc.periodsDone;
                ++pc.biosTicks;
                ++pc.endOfInterrupts;
                continue;
            }
            runOneInterrupt(next);
            continue;
        }
        int64_t until = std::min(target, fireAt > pc.renderedSamples ? fireAt : target);
        if (out != nullptr) until = std::min(until, pc.renderedSamples + maxPiece);
        renderSamples(out, until - pc.renderedSamples);
        if (out != nullptr && pc.renderedSamples < target) {
            // Let a waiting foreground in between pieces.
            interruptLock.unlock();
            interruptLock.lock();
        }
    }
    // Interrupts that fall exactly on the target sample boundary.
    for (;;) {
        const Units next = nextInterruptPosition();
        if (sampleAtOrAfter(next) > target || next > limit) break;
        runOneInterrupt(next);
    }
}

} // namespace

void disableInterrupts() { interruptLock.lock(); }
void enableInterrupts() { interruptLock.unlock(); }
bool inInterrupt() { return interruptDepth > 0; }

InterruptHandler getTimerVector() {
    std::lock_guard lock(interruptLock);
    return pc.vector;
}

void setTimerVector(InterruptHandler handler) {
    std::lock_guard lock(interruptLock);
    pc.vector = handler != nullptr ? handler : biosTimerHandler;
    restartPeriod();
}

void biosTimerHandler() {
    std::lock_guard lock(interruptLock);
    ++pc.biosTicks;
    portOut(picCommandPort, picEndOfInterrupt);
}

uint32_t biosTickCount() {
    std::lock_guard lock(interruptLock);
    return pc.biosTicks;
}

void portOut(uint16_t port, uint8_t value) {
    std::lock_guard lock(interruptLock);
    switch (port) {
    case picCommandPort:
        if (value == picEndOfInterrupt) ++pc.endOfInterrupts;
        break;
    case pitCommandPort:
        // Channel 0, low byte then high byte: the next two writes to its port set the divisor.
        if ((value & 0xC0) == 0x00 && (value & 0x30) == 0x30) pc.pitWaitingForHigh = false;
        break;
    case pitChannel0Port:
        if (!pc.pitWaitingForHigh) {
            pc.pitLowByte = value;
            pc.pitWaitingForHigh = true;
        } else {
            pc.pitWaitingForHigh = false;
            const uint32_t d = uint32_t(pc.pitLowByte) | (uint32_t(value) << 8);
            pc.divisor = d == 0 ? pitStandardDivisor : d;
            restartPeriod();
        }
        break;
    default: break;
    }
}

uint32_t pitDivisor() {
    std::lock_guard lock(interruptLock);
    return pc.divisor;
}

uint32_t endOfInterruptCount() {
    std::lock_guard lock(interruptLock);
    return pc.endOfInterrupts;
}

void setFmSource(SoundSource* source) {
    std::lock_guard lock(interruptLock);
    wiring.fm = source;
}

void setAudioClockFollowsShowTime(bool follows) {
    std::lock_guard lock(interruptLock);
    wiring.followsShowTime = follows;
}

void connectShowClock(ShowClock clock) {
    std::lock_guard lock(interruptLock);
    wiring.showClock = clock;
}

void runAudioClock(int16_t* stereo, size_t frames) {
    std::lock_guard lock(interruptLock);
    advance(stereo, pc.renderedSamples + int64_t(frames), Units(INT64_MAX) * unitsPerSecond);
}

void runAudioClockUntil(int64_t showTimeNs, int16_t* stereo, size_t capacityFrames,
                        size_t& renderedFrames) {
    std::lock_guard lock(interruptLock);
    const Units limit = showTimeUnits(showTimeNs);
    int64_t target = sampleAtOrAfter(limit);
    if (limit % unitsPerSample == 0) target = int64_t(limit / unitsPerSample);
    if (stereo != nullptr) target = std::min(target, pc.renderedSamples + int64_t(capacityFrames));
    const int64_t before = pc.renderedSamples;
    if (target < pc.renderedSamples) target = pc.renderedSamples;
    int16_t* out = stereo;
    advance(out, target, limit);
    renderedFrames = size_t(pc.renderedSamples - before);
}

int64_t audioClockSample() {
    std::lock_guard lock(interruptLock);
    return pc.renderedSamples;
}

int64_t interruptTimeNs() { return pc.currentInterruptNs; }

void resetPcHardware() {
    std::lock_guard lock(interruptLock);
    pc = PcState{};
}

} // namespace qx

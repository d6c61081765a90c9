// SPDX-License-Identifier: MIT
// The music timer: takes over the timer interrupt (vector 08h) so that every interrupt runs
// one sequencer tick, speeds PIT channel 0 up to 50 Hz for modules without the slow-timer
// flag while the previous handler still runs at the standard average rate, and adds the
// exit hook that silences the chip and gives the vector and the rate back.
#pragma once

#include "machine/pc.h"

#include <cstdint>

namespace qx {

constexpr uint32_t pitConstant = 1193080; // 123478h: 1193080 div 50 = 23861
constexpr uint16_t musicRateHz = 50;

struct MusicTimer {
    bool timerInstalled = false;
    bool fastTimer = false;
    uint16_t timerDivisor = 0;
    uint16_t tickAccumulator = 0; // running sum of timerDivisor, modulo 65536
    InterruptHandler savedTimerVector = nullptr;
};
extern MusicTimer musicTimer;

void installMusicTimer();
void setTimerRate(uint16_t hz);
void restoreTimerRate();
void useFastRate();
void useStandardRate();
void musicInterrupt();
void musicExitHook();
void uninstallMusicTimer();

} // namespace qx

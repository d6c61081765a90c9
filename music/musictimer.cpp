// SPDX-License-Identifier: MIT
// Music timer: vector 08h, PIT channel 0 and the pass-on to the system's clock keeping.
#include "music/musictimer.h"

#include "machine/machine.h"
#include "music/opldriver.h"
#include "music/radplayer.h"

namespace qx {

MusicTimer musicTimer;

void installMusicTimer() {
    MusicTimer& t = musicTimer;
    if (t.timerInstalled) return;
    detectOpl();
    InterruptsDisabled lock;
    t.savedTimerVector = getTimerVector();
    addExitHook(musicExitHook);
    setTimerVector(musicInterrupt);
    t.timerInstalled = true;
    t.fastTimer = false;
}

void setTimerRate(uint16_t hz) {
    MusicTimer& t = musicTimer;
    t.timerDivisor = uint16_t(pitConstant / (hz != 0 ? hz : 1));
    portOut(pitCommandPort, pitChannel0SquareWave);
    portOut(pitChannel0Port, uint8_t(t.timerDivisor & 0xFF));
    portOut(pitChannel0Port, uint8_t(t.timerDivisor >> 8));
    t.tickAccumulator = 0;
}

void restoreTimerRate() {
    // The standard divisor does not fit 16 bits: it is written as 0.
    portOut(pitCommandPort, pitChannel0SquareWave);
    portOut(pitChannel0Port, uint8_t(pitStandardDivisor & 0xFF));
    portOut(pitChannel0Port, uint8_t((pitStandardDivisor >> 8) & 0xFF));
}

void useFastRate() {
    if (musicTimer.fastTimer) return;
    InterruptsDisabled lock;
    musicTimer.fastTimer = true;
    setTimerRate(musicRateHz);
}

void useStandardRate() {
    if (!musicTimer.fastTimer) return;
    InterruptsDisabled lock;
    musicTimer.fastTimer = false;
    restoreTimerRate();
}

void musicInterrupt() {
    recordEvent(makeEvent(ShowEvent::Kind::tick));
    MusicTimer& t = musicTimer;
    t.tickAccumulator = uint16_t(t.tickAccumulator + t.timerDivisor);
    sequencerTick();
    // The system's clock keeping runs on every interrupt at the standard rate and, at the
    // music rate, whenever the running sum of divisors passes a whole 65536: on average at
    // the standard rate again.  It acknowledges the interrupt itself.
    if ((!t.fastTimer || t.tickAccumulator < t.timerDivisor) && t.savedTimerVector != nullptr) {
        t.savedTimerVector();
    } else {
        portOut(picCommandPort, picEndOfInterrupt);
    }
}

void musicExitHook() {
    stopMusic();
    uninstallMusicTimer();
}

void uninstallMusicTimer() {
    MusicTimer& t = musicTimer;
    if (!t.timerInstalled) return;
    {
        InterruptsDisabled lock;
        setTimerVector(t.savedTimerVector);
        if (t.fastTimer) restoreTimerRate();
    }
    t.timerInstalled = false;
}

} // namespace qx

// SPDX-License-Identifier: MIT
// The music timer: the pass-on to the system's clock keeping, the rates, the audio clock
// that runs the interrupt in show time, and what the exit hook gives back.
#include "music_builder.h"
#include "music_rig.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

using test::ModuleBuilder;
using test::MusicRig;
using test::note;

// Checks the music timer at two levels: by calling musicInterrupt directly to count which
// interrupts reach the system clock, and by letting show time pass so that the audio clock calls
// it. The module built here asks for either the fast or the slow rate, which decides the divisor
// expected after a start. The remaining tests end the show with haltShow and use the recorded chip
// writes to see what the exit hook did and in which order.
std::vector<uint8_t> song(bool slow) {
    ModuleBuilder b;
    b.slowTimer = slow;
    b.pattern(0, {{0, {note(0, 1, 4)}}});
    return b.build();
}

TEST(MusicTimer, AtTheMusicRateTheClockKeepingRunsOnTheInterruptsThatPassAWhole65536) {
    MusicRig rig;
    installMusicTimer();
    useFastRate();
    ASSERT_EQ(musicTimer.timerDivisor, 23861);
    ASSERT_EQ(pitDivisor(), 23861u);
    std::vector<int> passedOn;
    for (int i = 1; i <= 14; ++i) {
        const uint32_t bios = biosTickCount(), eoi = endOfInterruptCount();
        musicInterrupt();
        if (biosTickCount() != bios) passedOn.push_back(i);
        EXPECT_EQ(endOfInterruptCount(), eoi + 1) << "every interrupt is acknowledged once";
    }
    // Each interrupt adds 23861 to a running sum and is passed on when the sum crosses a multiple
    // of 65536. Three make 71583, which leaves 6047 over; the remainders build up until eleven
    // make 262471, just past 4 * 65536 = 262144, so that gap is two interrupts instead of three.
    EXPECT_EQ(passedOn, (std::vector<int>{3, 6, 9, 11, 14}));

    useStandardRate();
    EXPECT_EQ(pitDivisor(), 65536u);
    const uint32_t bios = biosTickCount();
    // At divisor 65536 each interrupt is a whole step by itself, so all five are passed on
    // whatever remainder was left before.
    for (int i = 0; i < 5; ++i) musicInterrupt();
    EXPECT_EQ(biosTickCount(), bios + 5);
}

TEST(MusicTimer, TicksRunOnTheAudioClockAtTheModulesRate) {
    struct Case {
        bool slow;
        int ticksPerSecond;
        uint32_t divisor;
    };
    // The timer chip counts at about 1193182 Hz: divided by 23861 that is about 50 interrupts a
    // second, by 65536 about 18.2.
    for (Case c : {Case{false, 50, 23861}, Case{true, 18, 65536}}) {
        MusicRig rig;
        ASSERT_EQ(rig.start(song(c.slow)), MusicStatus::plays);
        EXPECT_EQ(pitDivisor(), c.divisor) << "a slow module never reprograms the timer";
        rig.ticks = 0;
        const uint32_t bios = biosTickCount();
        // Moves show time on by one second, in which the audio clock runs the interrupts that fall
        // due.
        platform().sleepUntilNs(showTimeNs() + 1'000'000'000);
        EXPECT_NEAR(rig.ticks, c.ticksPerSecond, 1) << c.slow;
        // Holds for both rates, since 50 interrupts of 23861 also add up to about 18.2 times
        // 65536.
        EXPECT_NEAR(int(biosTickCount() - bios), 18, 1) << "the clock keeping keeps its rate";
        ASSERT_FALSE(rig.writes.empty());
        EXPECT_TRUE(rig.writes.front().byTick) << "the first line comes from the interrupt";
    }
}

TEST(MusicTimer, InstallingTwiceDetectsOnceAndAddsOneHook) {
    MusicRig rig;
    installMusicTimer();
    // Counted after the first install, so any register write of a second detection would show.
    const size_t writes = rig.writes.size();
    installMusicTimer();
    EXPECT_EQ(rig.writes.size(), writes);
    rig.writes.clear();
    EXPECT_THROW(haltShow(0), ShowHalt);
    EXPECT_EQ(rig.writes.size(), 214u) << "one stop, one chip reset";
}

// The hook takes no arguments, so it reaches the rig and reports back through these globals.
bool hookRan = false;
size_t writesWhenHookRan = 0;
MusicRig* currentRig = nullptr;
void earlierHook() {
    hookRan = true;
    writesWhenHookRan = currentRig->writes.size();
}

TEST(MusicTimer, ExitHookSilencesTheChipAndGivesVectorAndRateBack) {
    struct Case {
        const char* name;
        bool install, start;
    };
    for (Case c : {Case{"before the music start", false, false},
                   Case{"installed, nothing playing", true, false},
                   Case{"50 Hz module playing", true, true}}) {
        MusicRig rig;
        currentRig = &rig;
        hookRan = false;
        // Registered before the music's own hook and expected to run after it: by then the 214
        // writes of the chip reset must be recorded, or none if the music was never installed.
        addExitHook(earlierHook);
        if (c.start) {
            // No installMusicTimer call is needed in this branch; install is still true in the row
            // because it also selects the expected write count.
            ASSERT_EQ(rig.start(song(false)), MusicStatus::plays);
            rig.tick(3);
        } else if (c.install) {
            installMusicTimer();
        }
        rig.writes.clear();
        EXPECT_THROW(haltShow(0), ShowHalt);
        EXPECT_TRUE(hookRan) << c.name;
        EXPECT_EQ(writesWhenHookRan, c.install ? 214u : 0u)
            << c.name << ": the music hook runs first";
        EXPECT_EQ(getTimerVector(), &biosTimerHandler) << c.name;
        EXPECT_EQ(pitDivisor(), 65536u) << c.name;
        EXPECT_FALSE(musicTimer.timerInstalled) << c.name;
        EXPECT_FALSE(radPlayer.musicPlaying) << c.name;
    }
    // The rigs lived inside the loop, so the pointer must not outlast them.
    currentRig = nullptr;
}

} // namespace
} // namespace qx

// SPDX-License-Identifier: MIT
// The real-time clock's deadlines on a host clock the test controls: a late wake-up is
// caught up, a stall of more than 100 ms moves the anchor instead.
#include "platform/realtime/realtime_platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "machine/pc.h"

namespace qx {
namespace {

constexpr int64_t ms = 1'000'000;

TEST(RealtimeClock, CatchesUpOnSmallDelaysAndReanchorsAfterAStallOfOver100Ms) {
    struct Case {
        const char* what;
        int64_t deadline;   // show time asked for
        int64_t hostAfter;  // host time since the start when the show asks
        int64_t clockAfter; // show time by the clock after the wait
    };
    const Case cases[] = {
        {"early: the anchor stays", 100 * ms, 40 * ms, 40 * ms},
        {"late by 60 ms: the show races to catch up", 100 * ms, 160 * ms, 160 * ms},
        {"late by exactly 100 ms: still caught up", 100 * ms, 200 * ms, 200 * ms},
        {"late by 100 ms and 1 ns: re-anchored", 100 * ms, 200 * ms + 1, 100 * ms},
        {"a stall of 3 s: re-anchored", 100 * ms, 3100 * ms, 100 * ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Host time starts at 1 s, long past on the system's clock, so that no wait blocks.
        static std::atomic<int64_t> host;
        host = 1000 * ms;
        RealtimePlatform p;
        p.setHostClock([] { return host.load(); });
        p.restartClock();
        EXPECT_EQ(p.clockNs(), 0);
        host += c.hostAfter;
        p.sleepUntilNs(c.deadline);
        EXPECT_EQ(p.clockNs(), c.clockAfter);
        // After a re-anchoring the show's later deadlines count from the new anchor.
        host += 50 * ms;
        EXPECT_EQ(p.nowNs(), c.clockAfter + 50 * ms);
    }
}

TEST(RealtimeClock, AfterAStallTheNextPausesKeepTheirLengths) {
    static std::atomic<int64_t> host;
    host = 1000 * ms;
    RealtimePlatform p;
    p.setHostClock([] { return host.load(); });
    p.restartClock();
    // The show asks for 10 ms steps; the host stalls for half a second before the third.
    int64_t show = 0;
    for (int step = 1; step <= 6; ++step) {
        show += 10 * ms;
        host += step == 3 ? 500 * ms : 10 * ms;
        p.sleepUntilNs(show);
        // Each step is on time: after the stall the clock reads the show time, not 490 ms
        // ahead of it (which would make the next 49 steps pass without a pause).
        EXPECT_EQ(p.clockNs(), show) << "step " << step;
    }
}

// A pause stops the show clock, the show's waits and the audio clock together; after it
// show time goes on from where it stood, as if no time had passed.
TEST(RealtimeClock, PauseFreezesShowTimeWaitsAndTheAudioClock) {
    static std::atomic<int64_t> host;
    host = 1000 * ms;
    resetPcHardware();
    RealtimePlatform p;
    p.setHostClock([] { return host.load(); });
    p.restartClock();
    host += 50 * ms;
    p.setPaused(true);
    host += 500 * ms;
    EXPECT_EQ(p.clockNs(), 50 * ms);

    // The audio thread renders silence and the timer does not move.
    const int64_t samples = audioClockSample();
    std::vector<int16_t> buffer(256, 7);
    p.renderAudio(buffer.data(), 128);
    EXPECT_EQ(audioClockSample(), samples);
    EXPECT_EQ(buffer, std::vector<int16_t>(256, 0));

    // A wait that falls due during the pause does not end until the pause does.
    std::atomic<bool> woke{false};
    std::thread show([&] {
        p.sleepUntilNs(60 * ms);
        woke = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_FALSE(woke.load());
    p.setPaused(false);
    EXPECT_EQ(p.clockNs(), 50 * ms);
    host += 20 * ms;
    show.join();
    EXPECT_EQ(p.clockNs(), 70 * ms);

    p.renderAudio(buffer.data(), 128);
    EXPECT_EQ(audioClockSample(), samples + 128);
}

// A halt ends a paused show's waits: closing the window works while paused.
TEST(RealtimeClock, HaltEndsAWaitDuringAPause) {
    RealtimePlatform p;
    p.restartClock();
    p.setPaused(true);
    std::thread show([&] {
        p.sleepUntilNs(60'000 * ms);
        EXPECT_EQ(p.waitForKey(0), p.clockNs());
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    p.requestHalt();
    show.join();
}

} // namespace
} // namespace qx

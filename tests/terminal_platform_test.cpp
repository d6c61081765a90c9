// SPDX-License-Identifier: MIT
// The terminal's PC as the show thread sees it: the pause of a too-small terminal, halts
// that end every wait, the run-time error kept for the main screen, and the wake-ups of
// the main thread.
#include "platform/terminal/terminal_platform.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;
using qx::KeyEvent;
using qx::TerminalPlatform;

TEST(TerminalPlatform, KeysAndBreakReachTheShowInOrder) {
    TerminalPlatform p(-1);
    KeyEvent up;
    up.code = 0;
    up.scan = 0x48;
    p.pushKey(up);
    p.pushBreak();
    KeyEvent k;
    ASSERT_TRUE(p.takeKey(k));
    EXPECT_EQ(k.code, 0);
    EXPECT_EQ(k.scan, 0x48);
    ASSERT_TRUE(p.takeKey(k));
    EXPECT_EQ(k.code, 3) << "the break key also reads as code 3";
    EXPECT_TRUE(p.takeBreak());
    EXPECT_FALSE(p.takeBreak()) << "taking the break clears it";
}

TEST(TerminalPlatform, APauseHoldsEveryWaitAndShowTimeGoesOnWhereItStood) {
    TerminalPlatform p(-1);
    p.restartClock();
    p.setPaused(true);
    std::atomic<int> stage{0};
    int64_t afterSleep = 0;
    std::thread show([&] {
        p.sleepUntilNs(10'000'000);
        afterSleep = p.nowNs();
        stage = 1;
        p.waitForKey(afterSleep);
        stage = 2;
    });
    std::this_thread::sleep_for(400ms);
    EXPECT_EQ(stage.load(), 0) << "a wait that fell due during the pause must not end";
    p.setPaused(false);
    while (stage.load() < 1) std::this_thread::sleep_for(1ms);
    // The 400 ms pause is not counted as show time: the clock took up from the wait.
    EXPECT_LT(afterSleep, 300'000'000);
    // A key that comes during a pause is taken only once the pause is over.
    p.setPaused(true);
    p.pushKey(KeyEvent{'a', 0});
    std::this_thread::sleep_for(50ms);
    EXPECT_EQ(stage.load(), 1);
    p.setPaused(false);
    show.join();
    EXPECT_EQ(stage.load(), 2);
}

TEST(TerminalPlatform, AHaltEndsEveryWaitPausedOrNot) {
    for (bool paused : {false, true}) {
        TerminalPlatform p(-1);
        p.setPaused(paused);
        std::thread show([&p] {
            p.sleepUntilNs(3'600'000'000'000);
            p.waitForKey(0);
            p.idle(0);
        });
        std::this_thread::sleep_for(20ms);
        p.halt();
        show.join();
        EXPECT_TRUE(p.haltRequested());
    }
}

TEST(TerminalPlatform, RunTimeErrorIsKeptAndScreensAndTheEndWakeTheMainThread) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    TerminalPlatform p(fds[1]);
    auto v = std::make_unique<qx::VideoState>();
    v->text[0] = 'A';
    p.present(*v, 0);
    v->text[0] = 'B';
    p.present(*v, 0); // a second screen before the main thread woke: no second byte
    char bytes[4];
    EXPECT_EQ(::read(fds[0], bytes, sizeof bytes), 1);
    auto got = std::make_unique<qx::VideoState>();
    uint64_t generation = 0;
    ASSERT_TRUE(p.latestSnapshot(*got, generation));
    EXPECT_EQ(got->text[0], 'B');

    p.dosWrite("Runtime error 002 at 0000:0102.\r\n");
    EXPECT_EQ(p.dosOutput(), "Runtime error 002 at 0000:0102.\r\n");
    p.woken();
    p.showEnded(2);
    EXPECT_EQ(::read(fds[0], bytes, sizeof bytes), 1);
    EXPECT_TRUE(p.ended());
    EXPECT_EQ(p.exitCode(), 2);
    ::close(fds[0]);
    ::close(fds[1]);
}

} // namespace

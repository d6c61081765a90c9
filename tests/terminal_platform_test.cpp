// The terminal's PC: keys, break, halt and the clock's pause, as the show thread sees them.
#include "platform/terminal/terminal_platform.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <unistd.h>

namespace {

using qx::KeyEvent;
using qx::TerminalPlatform;

TEST(TerminalPlatform, KeysAndBreakReachTheShowInOrder) {
    TerminalPlatform p(-1);
    KeyEvent k;
    EXPECT_FALSE(p.takeKey(k));
    KeyEvent up;
    up.code = 0;
    up.scan = 0x48;
    p.pushKey(up);
    p.pressBreak();
    ASSERT_TRUE(p.takeKey(k));
    EXPECT_EQ(k.code, 0);
    EXPECT_EQ(k.scan, 0x48);
    ASSERT_TRUE(p.takeKey(k));
    EXPECT_EQ(k.code, 3) << "the break key also reads as code 3";
    EXPECT_TRUE(p.takeBreak());
    EXPECT_FALSE(p.takeBreak()) << "taking the break clears it";
}

TEST(TerminalPlatform, AHaltEndsEveryKindOfWait) {
    TerminalPlatform p(-1);
    // A long sleep and a key wait on the show thread both return once a halt is requested.
    std::thread show([&p] {
        p.sleepUntilNs(3'600'000'000'000);
        p.waitForKey(0);
        p.idle(0);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    p.requestHalt();
    show.join();
    EXPECT_TRUE(p.haltRequested());
}

TEST(TerminalPlatform, AKeyEndsAKeyWait) {
    TerminalPlatform p(-1);
    int64_t returned = -1;
    std::thread show([&p, &returned] { returned = p.waitForKey(5); });
    KeyEvent k;
    k.code = '}';
    p.pushKey(k);
    show.join();
    EXPECT_GE(returned, 5) << "show time never goes back";
    ASSERT_TRUE(p.takeKey(k));
    EXPECT_EQ(k.code, '}');
}

TEST(TerminalPlatform, ShowTimeStandsStillWhilePaused) {
    TerminalPlatform p(-1);
    p.setPaused(true);
    const int64_t t0 = p.nowNs();
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(p.nowNs(), t0);
    // A wait that falls due while paused does not end until the pause does.
    bool done = false;
    std::thread show([&] {
        p.sleepUntilNs(t0);
        done = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    p.setPaused(false);
    show.join();
    EXPECT_TRUE(done);
    EXPECT_GE(p.nowNs(), t0);
}

TEST(TerminalPlatform, NewScreensWakeTheMainThreadOnceAndArriveWhole) {
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    TerminalPlatform p(fds[1]);
    auto v = std::make_unique<qx::VideoState>();
    v->mode = qx::modeVga;
    v->vga[12345] = 7;
    v->dac[21] = 63;
    v->text[0] = 'A';
    p.present(*v, 0);
    p.present(*v, 0); // a second screen before the main thread woke: no second byte
    char bytes[4];
    EXPECT_EQ(::read(fds[0], bytes, sizeof bytes), 1);
    auto got = std::make_unique<qx::VideoState>();
    const uint64_t version = p.snapshot(*got, 0);
    EXPECT_NE(version, 0u);
    EXPECT_EQ(got->mode, qx::modeVga);
    EXPECT_EQ(got->vga[12345], 7);
    EXPECT_EQ(got->dac[21], 63);
    EXPECT_EQ(got->text[0], 'A');
    EXPECT_EQ(p.snapshot(*got, version), version) << "nothing new";
    p.woken();
    p.showEnded(2);
    EXPECT_EQ(::read(fds[0], bytes, sizeof bytes), 1);
    EXPECT_TRUE(p.ended());
    EXPECT_EQ(p.exitCode(), 2);
    ::close(fds[0]);
    ::close(fds[1]);
}

} // namespace

// SPDX-License-Identifier: MIT
// The browser platform's clock, keys, frames and sound on a fake host clock: every yield to
// the browser lets the clock move on as the browser would.
#include "platform/web/web_platform.h"

#include "machine/pc.h"
#include "platform/render/renderer.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace {

using qx::WebPlatform;

constexpr int64_t ms = 1'000'000;

// The host: a clock the test moves, and a browser that takes `overshootNs` longer than
// asked to hand control back (timers are late) and runs `onYield` while it has control.
struct FakeHost {
    int64_t now = 5'000 * ms; // the page has been open a while
    int64_t overshootNs = 0;
    std::vector<int> yields; // the delays asked for
    std::function<void()> onYield;
    WebPlatform platform{[this] { return now; },
                         [this](int delay) {
                             yields.push_back(delay);
                             now += delay * ms + overshootNs;
                             if (onYield) onYield();
                         }};
};

TEST(WebPlatform, SleepsToAbsoluteDeadlinesWithoutDrift) {
    FakeHost host;
    host.overshootNs = 300'000; // every timer 0.3 ms late
    for (int k = 1; k <= 100; ++k) host.platform.sleepUntilNs(k * 10 * ms);
    // Late timers do not add up: the 100th deadline is met to within a millisecond and one
    // timer's lateness.
    EXPECT_GE(host.platform.clockNs(), 1000 * ms);
    EXPECT_LE(host.platform.clockNs(), 1001 * ms + host.overshootNs);
}

TEST(WebPlatform, AStallReanchorsTheClock) {
    FakeHost host;
    bool stalled = false;
    host.onYield = [&] {
        if (!stalled) host.now += 500 * ms; // a hidden tab: the browser held the page
        stalled = true;
    };
    host.platform.sleepUntilNs(10 * ms);
    host.yields.clear();
    host.platform.sleepUntilNs(20 * ms);
    EXPECT_EQ(host.platform.clockNs(), 20 * ms) << "carries on from the stall";
    host.platform.sleepUntilNs(30 * ms);
    EXPECT_EQ(host.platform.clockNs(), 30 * ms) << "the next wait is a whole 10 ms again";
    EXPECT_EQ(host.yields, std::vector<int>{10});
}

TEST(WebPlatform, AShowRunningBehindStillYieldsEvery16Ms) {
    FakeHost host;
    // Each step costs the host 5 ms but moves show time only 1 ms: behind, not stalled.
    int64_t t = 0;
    int64_t lastYieldAt = host.now;
    host.onYield = [&] { lastYieldAt = host.now; };
    for (int k = 0; k < 40; ++k) {
        host.now += 5 * ms;
        t += ms;
        host.platform.sleepUntilNs(t);
        EXPECT_LT(host.now - lastYieldAt, qx::webYieldIntervalNs) << "step " << k;
    }
    EXPECT_FALSE(host.yields.empty());
}

TEST(WebPlatform, KeyWaitsYieldUntilAKeyAndRecordWhenTheShowSawIt) {
    FakeHost host;
    int turns = 0;
    host.onYield = [&] {
        if (++turns == 3) host.platform.pushKey(qx::KeyEvent{'}', 0});
    };
    const int64_t seen = host.platform.waitForKey(0);
    EXPECT_EQ(turns, 3);
    EXPECT_EQ(seen, host.platform.clockNs());
    ASSERT_EQ(host.platform.keyLog().size(), 1u);
    EXPECT_EQ(host.platform.keyLog()[0].showTimeNs, seen);
    qx::KeyEvent key;
    ASSERT_TRUE(host.platform.takeKey(key));
    EXPECT_EQ(key.code, '}');
    EXPECT_FALSE(host.platform.takeKey(key));

    // A key typed ahead, outside any wait, keeps the time it was typed.
    host.onYield = nullptr;
    host.platform.sleepUntilNs(seen + 50 * ms);
    host.platform.pushBreak();
    const int64_t typed = host.platform.clockNs();
    host.platform.sleepUntilNs(seen + 80 * ms);
    EXPECT_EQ(host.platform.idle(seen + 80 * ms), host.platform.clockNs());
    EXPECT_EQ(host.platform.keyLog().back().showTimeNs, typed);
    EXPECT_TRUE(host.platform.keyLog().back().isBreak);
    EXPECT_TRUE(host.platform.takeBreak());
    EXPECT_FALSE(host.platform.takeBreak());
}

TEST(WebPlatform, DrawsOnlyWhenTheSnapshotOrTheBlinkPhaseChanged) {
    FakeHost host;
    std::vector<uint8_t> rgba(720 * 400 * 4);
    WebPlatform& p = host.platform;
    EXPECT_TRUE(p.drawFrame(rgba.data())) << "the first frame";
    EXPECT_FALSE(p.drawFrame(rgba.data()));

    qx::VideoState text;
    text.text[0] = 'Q';
    text.text[1] = 0x07;
    p.present(text, 40 * ms);
    p.sleepUntilNs(40 * ms);
    EXPECT_EQ(p.snapshotAtNs(), 40 * ms - 1000) << "on display until the sleep's deadline";
    EXPECT_TRUE(p.drawFrame(rgba.data()));
    const qx::RgbImage want = qx::renderVideoFrame(text, qx::blinkPhaseAt(p.drawnAtNs()));
    for (size_t i = 0; i < 720 * 400; ++i) {
        ASSERT_EQ(rgba[4 * i], want.rgb[3 * i]) << i;
        ASSERT_EQ(rgba[4 * i + 3], 255);
    }
    p.present(text, 41 * ms); // the same picture again
    EXPECT_FALSE(p.drawFrame(rgba.data()));
    p.sleepUntilNs(qx::vgaFrameNs(8)); // the cursor's phase turns
    EXPECT_TRUE(p.drawFrame(rgba.data()));

    // Mode 13h: the 320x200 picture widened into the frame as the renderer does it.
    auto vga = std::make_unique<qx::VideoState>();
    vga->mode = qx::modeVga;
    for (size_t i = 0; i < sizeof vga->vga; ++i) vga->vga[i] = uint8_t(i * 7 + i / 320);
    for (size_t i = 0; i < sizeof vga->dac; ++i) vga->dac[i] = uint8_t((i * 5) & 63);
    p.present(*vga, qx::vgaFrameNs(9));
    p.pushKey(qx::KeyEvent{13, 0});
    EXPECT_EQ(p.waitForKey(qx::vgaFrameNs(9)), qx::vgaFrameNs(9)) << "the show's time, ahead";
    EXPECT_EQ(p.snapshotAtNs(), qx::vgaFrameNs(9)) << "on display from the wait on";
    EXPECT_TRUE(p.drawFrame(rgba.data()));
    const qx::RgbImage wide = qx::renderVideoFrame(*vga, qx::BlinkPhase{});
    for (size_t i = 0; i < 720 * 400; ++i) {
        ASSERT_EQ(rgba[4 * i], wide.rgb[3 * i]) << i;
        ASSERT_EQ(rgba[4 * i + 1], wide.rgb[3 * i + 1]) << i;
        ASSERT_EQ(rgba[4 * i + 2], wide.rgb[3 * i + 2]) << i;
    }
    host.now += qx::vgaFrameNs(16);
    EXPECT_FALSE(p.drawFrame(rgba.data())) << "mode 13h does not blink";
}

TEST(WebPlatform, SoundIsRenderedAheadOfTheClockWithoutBurstsAfterAStall) {
    qx::resetPcHardware();
    qx::setFmSource(nullptr);
    FakeHost host;
    WebPlatform& p = host.platform;
    std::vector<int16_t> buffer(2 * 16384);
    const auto lead = size_t(qx::webAudioLeadNs * qx::audioRateHz / 1'000'000'000);
    EXPECT_EQ(p.renderAudio(buffer.data(), 16384), lead);
    EXPECT_EQ(p.renderAudio(buffer.data(), 16384), 0u) << "nothing more is due";
    host.now += 10 * ms;
    EXPECT_NEAR(double(p.renderAudio(buffer.data(), 16384)), 497.16, 1.0);
    EXPECT_EQ(p.renderAudio(nullptr, 100), 0u);
    host.now += 10 * ms;
    EXPECT_EQ(p.renderAudio(nullptr, 100), 100u) << "at most the capacity";

    host.now += 3000 * ms; // a hidden tab
    EXPECT_EQ(p.renderAudio(buffer.data(), 16384), 0u) << "no burst";
    host.now += 10 * ms;
    EXPECT_NEAR(double(p.renderAudio(buffer.data(), 16384)), 497.16, 1.0);

    // The speaker is mixed in: a tone from now on is heard in what is rendered next.
    p.speaker(440, p.clockNs());
    host.now += 50 * ms;
    const size_t frames = p.renderAudio(buffer.data(), 16384);
    ASSERT_GT(frames, 1000u);
    int peak = 0;
    for (size_t i = 0; i < 2 * frames; ++i) peak = std::max(peak, std::abs(int(buffer[i])));
    EXPECT_GT(peak, 1000);
}

} // namespace

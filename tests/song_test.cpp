// SPDX-License-Identifier: MIT
// The show's song, qx-ends.snd as the build made it: that it is the compiled source, that
// the player takes it, how it is arranged, and how it plays and sounds through the player
// over its whole length and once more around its loop.
#include "machine/machine.h"
#include "machine/pc.h"
#include "music/music.h"
#include "platform/virtual/virtual_platform.h"
#include "show/boot.h"
#include "tools/radtext/radtext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

Bytes readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

const Bytes& song() {
    static const Bytes bytes = readFile(std::string(QX_BIN_DIR) + "/qx-ends.snd");
    return bytes;
}

// A machine with the FM card, the timer service installed and the song started, as the
// show starts it; every register write and music interrupt is counted.
struct SongMachine {
    // The virtual backend with its audio clock free running, as on an audio thread: the
    // test runs the clock itself.
    struct FreeRunning final : qx::VirtualPlatform {
        FreeRunning() : VirtualPlatform(qx::VirtualOptions{}) {}
        bool audioClockFollowsShowTime() const override { return false; }
    };
    FreeRunning vp;
    Bytes image = song();
    long writes = 0;
    long ticks = 0;

    SongMachine() {
        vp.onEvent = [this](const qx::ShowEvent& e) {
            if (e.kind == qx::ShowEvent::Kind::opl) ++writes;
            if (e.kind == qx::ShowEvent::Kind::tick) ++ticks;
        };
        qx::bootMachine(vp);
        qx::installMusicTimer();
        status = qx::startModule(image.data(), uint32_t(image.size()));
    }
    ~SongMachine() { qx::powerOffMachine(); }
    qx::MusicStatus status = qx::MusicStatus::plays;
};

// The order list's entries, read through the player's index.
std::vector<uint8_t> orderList() {
    std::vector<uint8_t> order;
    for (uint32_t i = 0; i < qx::radModule.orderLength; ++i)
        order.push_back(qx::imageByte(qx::radModule.orderListPos + i));
    return order;
}

// Ticks from the start until the order list goes back for the first time (the song's
// length) and until it goes back again (the length plus one turn of the loop).
struct SongLength {
    long untilLoop = 0;
    long untilSecondLoop = 0;
    uint16_t loopTarget = 0;
};
SongLength measureLength() {
    SongMachine m;
    SongLength len;
    uint16_t pos = qx::radPlayer.orderPos;
    for (long t = 1; t < 50L * 600 && len.untilSecondLoop == 0; ++t) {
        qx::sequencerTick();
        const uint16_t now = qx::radPlayer.orderPos;
        if (now < pos) {
            if (len.untilLoop == 0) {
                len.untilLoop = t - 1;
                len.loopTarget = now;
            } else {
                len.untilSecondLoop = t - 1;
            }
        }
        pos = now;
    }
    return len;
}

TEST(Song, IsTheCompiledSourceAndStartsAsTheShowStartsIt) {
    ASSERT_FALSE(song().empty()) << "qx-ends.snd was not built";
    const std::string source = [] {
        std::ifstream in(std::string(QX_SOURCE_DIR) + "/assets/song/qx-ends-song.txt");
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }();
    Bytes compiled;
    std::string error;
    ASSERT_TRUE(qx::radtext::compileModule(source, "qx-ends-song.txt", compiled, error)) << error;
    EXPECT_EQ(compiled, song());

    // Its own text form gives the same bytes back.
    std::string text;
    ASSERT_TRUE(qx::radtext::dumpModule(song(), text, error)) << error;
    Bytes again;
    ASSERT_TRUE(qx::radtext::compileModule(text, "dump", again, error)) << error;
    EXPECT_EQ(again, song());

    SongMachine m;
    EXPECT_EQ(m.status, qx::MusicStatus::plays);
    EXPECT_TRUE(qx::radPlayer.musicPlaying);
    EXPECT_EQ(song()[17] & 0x40, 0)
        << "the slow-timer flag is set: the song must tick 50 times a second";
    EXPECT_TRUE(qx::musicTimer.fastTimer);
    EXPECT_LE(song().size(), qx::maxModuleSize);

    // Every instrument is one the OPL2 can play: waveforms 0-3, nothing in the C0h
    // register's upper bits (those are the OPL3's).
    int defined = 0;
    for (int n = 1; n <= qx::instrumentCount; ++n) {
        const uint16_t at = qx::radModule.instrumentPos[n];
        if (at == 0) continue;
        ++defined;
        EXPECT_EQ(qx::imageByte(at + 8) & 0xF0, 0) << "instrument " << n;
        EXPECT_LE(qx::imageByte(at + 9), 3) << "instrument " << n;
        EXPECT_LE(qx::imageByte(at + 10), 3) << "instrument " << n;
    }
    EXPECT_GE(defined, 6);

    // The order list ends by jumping back to a position after the intro.
    const std::vector<uint8_t> order = orderList();
    ASSERT_FALSE(order.empty());
    ASSERT_TRUE(order.back() & 0x80) << "the order list does not end with a jump";
    EXPECT_GT(order.back() & 0x7F, 0);
    EXPECT_LT(order.back() & 0x7F, int(order.size()) - 1);
}

TEST(Song, IsArrangedForSixChannelsOrMoreWithTheEffectsThePlayerOffers) {
    SongMachine m;
    ASSERT_EQ(m.status, qx::MusicStatus::plays);
    std::set<int> channelsWithNotes, effects;
    bool portaWithNote = false, portaWithoutNote = false, breakInRange = false, speedChange = false;
    std::set<uint8_t> seen;
    for (uint8_t entry : orderList()) {
        if ((entry & 0x80) || !seen.insert(entry).second) continue;
        uint32_t p = qx::patternPosition(entry);
        while (p != 0) {
            const uint8_t lineByte = qx::imageByte(p++);
            uint8_t ch = 0;
            do {
                ch = qx::imageByte(p);
                const uint8_t note = qx::imageByte(p + 1), ie = qx::imageByte(p + 2);
                const int effect = ie & 0x0F, n = note & 0x0F;
                const uint8_t param = effect ? qx::imageByte(p + 3) : 0;
                p += effect ? 4 : 3;
                if (n >= 1 && n <= 12 && effect != 3) channelsWithNotes.insert(ch & 0x7F);
                effects.insert(effect);
                if (effect == 3 && n >= 1 && n <= 12) portaWithNote = true;
                if (effect == 3 && note == 0) portaWithoutNote = true;
                if (effect == 0xD && param < 64) breakInRange = true;
                if (effect == 0xF && param != song()[17] % 32) speedChange = true;
            } while (!(ch & 0x80));
            if (lineByte & 0x80) break;
        }
    }
    EXPECT_GE(channelsWithNotes.size(), 6u);
    for (int e : {1, 2, 3, 0xA, 0xC, 0xD, 0xF}) EXPECT_TRUE(effects.count(e)) << "effect " << e;
    EXPECT_TRUE(portaWithNote);
    EXPECT_TRUE(portaWithoutNote);
    EXPECT_TRUE(breakInRange);
    EXPECT_TRUE(speedChange);
}

// What one interrupt may write: each write costs the OPL2's two waits, 28 status reads in
// all, about 30 microseconds on the ISA bus of the day; 100 writes keep the interrupt within
// 3 ms of its 20 ms period.  (The player itself can write up to 180 in a tick.)
constexpr long writesPerTickBudget = 100;

TEST(Song, PlaysItsLengthAndItsLoopWithinTheChipsLimits) {
    const SongLength len = measureLength();
    ASSERT_GT(len.untilSecondLoop, 0) << "the song never loops";
    const double seconds = len.untilLoop / 50.0;
    EXPECT_GE(seconds, 90.0);
    EXPECT_LE(seconds, 180.0);
    EXPECT_GT(len.loopTarget, 0);

    SongMachine m;
    bool keyedOn[qx::oplChannels] = {};
    long worstTick = 0;
    for (long t = 0; t < len.untilSecondLoop + 50; ++t) {
        const long before = m.writes;
        qx::sequencerTick();
        worstTick = std::max(worstTick, m.writes - before);
        ASSERT_LE(m.writes - before, writesPerTickBudget) << "tick " << t;
        for (int c = 0; c < qx::oplChannels; ++c) {
            // A channel that was never keyed on has no pitch yet.
            if (qx::oplDriver.shadowB0[c] & 0x20) keyedOn[c] = true;
            if (!keyedOn[c]) continue;
            ASSERT_LE(qx::getPitch(uint8_t(c)), 2751) << "channel " << c << ", tick " << t;
        }
    }
    EXPECT_EQ(std::count(std::begin(keyedOn), std::end(keyedOn), true), qx::oplChannels);
    RecordProperty("ticks_until_loop", int(len.untilLoop));
    RecordProperty("ticks_of_loop", int(len.untilSecondLoop - len.untilLoop));
    RecordProperty("most_writes_in_a_tick", int(worstTick));
}

TEST(Song, SoundsWithoutClippingOrLongSilences) {
    const SongLength len = measureLength();
    ASSERT_GT(len.untilSecondLoop, 0);
    SongMachine m;
    ASSERT_EQ(m.status, qx::MusicStatus::plays);
    // The whole song and its loop once more, in 10 ms windows.
    const size_t window = qx::audioRateHz / 100;
    const size_t windows = size_t(len.untilSecondLoop + 100) * 2; // ticks are 20 ms
    std::vector<int16_t> buf(2 * window);
    long clipped = 0, silentRun = 0, longestSilence = 0;
    bool started = false;
    for (size_t w = 0; w < windows; ++w) {
        qx::runAudioClock(buf.data(), window);
        int peak = 0;
        for (int16_t s : buf) {
            if (s == 32767 || s == -32768) ++clipped;
            peak = std::max(peak, std::abs(int(s)));
        }
        // Below -54 dB full scale counts as silence.
        const bool silent = peak < 64;
        if (!silent) started = true;
        if (started && silent) longestSilence = std::max(longestSilence, ++silentRun);
        if (!silent) silentRun = 0;
    }
    EXPECT_TRUE(started);
    EXPECT_EQ(clipped, 0);
    EXPECT_LE(longestSilence, 200) << "silent for " << longestSilence * 10 << " ms";
}

} // namespace

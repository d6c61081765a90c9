// SPDX-License-Identifier: MIT
// The sequencer on small modules: line timing, the order list, every effect, and damaged
// modules that must neither crash nor hang.
#include "music_builder.h"
#include "music_rig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace qx {
namespace {

using test::effectOnly;
using test::Line;
using test::ModuleBuilder;
using test::MusicRig;
using test::note;
using test::RegWrite;

// Plays small hand-made modules one tick at a time and checks which OPL2 registers the sequencer
// writes on which tick. play builds a module and starts it on the fixture's MusicRig, ticks
// collects the writes tick by tick, and keyOnTicks reduces them to the moments a channel sounds.
// Pitch, volume and slide state are read from the driver's shadow registers and from radPlayer,
// which carry over from tick to tick. Expected ticks follow from the song speed, the number of
// ticks a line lasts, and from the 64 lines of a pattern. The last tests feed in damaged modules
// and check that playing goes on without stray writes.
struct Sequencer : ::testing::Test {
    MusicRig rig;

    // An ASSERT leaves only the function it stands in and needs one that returns void, so a failed
    // start is recorded but the calling test carries on.
    void play(const ModuleBuilder& b) { ASSERT_EQ(rig.start(b.build()), MusicStatus::plays); }

    // Runs n ticks and gives the register writes of each.
    std::vector<std::vector<RegWrite>> ticks(int n) {
        std::vector<std::vector<RegWrite>> out;
        for (int i = 0; i < n; ++i) {
            // Clearing first makes each list hold one tick's writes. Index 0 is the first tick of
            // this call, not of the song, and afterwards the log still holds the last tick.
            rig.writes.clear();
            sequencerTick();
            out.push_back(rig.writes);
        }
        return out;
    }
};

bool keysOn(const std::vector<RegWrite>& ws, int channel) {
    for (const RegWrite& w : ws) {
        // B0h to B8h hold the key-on bit, 20h, next to the octave and the high bits of the
        // frequency. Only the bit is tested, so a slide that rewrites the register of a held note
        // counts just like a new note.
        if (w.reg == 0xB0 + channel && (w.value & 0x20)) return true;
    }
    return false;
}

// Tick indices at which `channel` is keyed on.
std::vector<int> keyOnTicks(const std::vector<std::vector<RegWrite>>& t, int channel) {
    std::vector<int> v;
    for (size_t i = 0; i < t.size(); ++i) {
        if (keysOn(t[i], channel)) v.push_back(int(i));
    }
    return v;
}

// The low six bits of the level register are an attenuation, so volume runs the other way: 3Fh is
// volume 0 and 00h is 63. The top two bits are key scaling and are masked off.
uint8_t volumeOf(int c) { return uint8_t(63 - (oplDriver.shadowLevel[c] & 0x3F)); }

TEST_F(Sequencer, FirstTickPlaysLineZeroAndALineLastsSongSpeedTicks) {
    struct Case {
        uint8_t speed;
        int secondLineTick;
    };
    // Speed 0 is expected to last 256 ticks, as an 8-bit count that wraps would. That is why 300
    // ticks are run below.
    for (Case c : {Case{6, 6}, Case{1, 1}, Case{0, 256}}) {
        ModuleBuilder b;
        b.speed = c.speed;
        b.pattern(0, {{0, {note(0, 1, 4)}}, {1, {note(0, 2, 4)}}});
        play(b);
        const auto on = keyOnTicks(ticks(300), 0);
        ASSERT_GE(on.size(), 2u);
        EXPECT_EQ(on[0], 0) << int(c.speed);
        EXPECT_EQ(on[1], c.secondLineTick) << int(c.speed);
    }
}

TEST_F(Sequencer, StoredLinesWaitForTheirLineAndLinesAbove63NeverPlay) {
    ModuleBuilder b;
    b.speed = 1;
    b.pattern(0, {{5, {note(0, 1, 4)}}, {70, {note(1, 1, 4)}}, {71, {note(2, 1, 4)}}});
    play(b);
    const auto t = ticks(140);
    EXPECT_EQ(keyOnTicks(t, 0), (std::vector<int>{5, 69, 133})) << "held to line 5 of every pass";
    EXPECT_TRUE(keyOnTicks(t, 1).empty());
    EXPECT_TRUE(keyOnTicks(t, 2).empty());
}

TEST_F(Sequencer, PortamentoUpSlidesEveryTickOfItsLineOnly) {
    ModuleBuilder b;
    b.pattern(0, {{0, {note(0, 5, 3, 0, 0x1, 3)}}});
    play(b);
    ticks(1);
    // Pitch is one linear scale with 344 steps to the octave, and a note's place within its octave
    // is its table frequency less 342.
    const uint16_t start = uint16_t(3 * 344 + noteFreq[5] - 342);
    EXPECT_EQ(getPitch(0), start + 3) << "the line tick slides too";
    ticks(5);
    // The line lasts six ticks here and the slide adds 3 on each of them, the first included: 6 *
    // 3 = 18.
    EXPECT_EQ(getPitch(0), start + 18);
    ticks(6);
    EXPECT_EQ(getPitch(0), start + 18) << "the next line stops it";
}

TEST_F(Sequencer, PortamentoDownBelowZeroStopsAtZero) {
    ModuleBuilder b;
    b.speed = 10;
    b.pattern(0, {{0, {note(0, 1, 0, 0, 0x2, 9)}}}); // pitch 21
    play(b);
    ticks(1);
    EXPECT_EQ(getPitch(0), 12);
    ticks(3);
    // The pitch goes 21, 12, 3 and then 0, since 3 - 9 would be negative. The fourth tick leaves
    // it at 0.
    EXPECT_EQ(getPitch(0), 0);
}

TEST_F(Sequencer, PatternBreakPlaysItsOwnNoteAndStartsTheNextPatternAtItsLine) {
    struct Case {
        const char* name;
        uint8_t parameter;
        std::vector<Line> next;
        std::vector<int> channel4; // key-on ticks of the line-10 note of the next pattern
        int channel6;              // first key-on of the next line of this pattern, -1 none
        bool laterEntriesPlay;
    };
    const std::vector<Line> withLine10 = {
        {5, {note(3, 1, 4)}}, {10, {note(4, 1, 4)}}, {12, {note(5, 1, 4)}}};
    const std::vector<Line> endsBelow10 = {{5, {note(3, 1, 4)}}};
    const Case cases[] = {
        {"break to 10", 10, withLine10, {4}, -1, false},
        {"next pattern ends before 10", 10, endsBelow10, {}, -1, false},
        {"parameter 64 does nothing", 64, withLine10, {}, 3, true},
    };
    for (const Case& c : cases) {
        ModuleBuilder b;
        b.speed = 3;
        b.orders = {0, 1};
        b.pattern(0, {{0, {note(0, 1, 4), note(1, 2, 4, 0, 0xD, c.parameter), note(2, 3, 4)}},
                      {1, {note(6, 1, 4)}}});
        b.pattern(1, c.next);
        play(b);
        // Thirty ticks at speed 3 are about ten lines, too few for the song to come round and key
        // a channel on a second time.
        const auto t = ticks(30);
        EXPECT_EQ(keyOnTicks(t, 0), std::vector<int>{0}) << c.name;
        EXPECT_EQ(keyOnTicks(t, 1), std::vector<int>{0}) << c.name;
        // A break ends the reading of its line: the entry that carries it still sounds, but
        // channel 2 behind it is dropped.
        EXPECT_EQ(keyOnTicks(t, 2).empty(), !c.laterEntriesPlay)
            << c.name << ": entries after the break";
        EXPECT_TRUE(keyOnTicks(t, 3).empty()) << c.name << ": lines before the break line";
        EXPECT_EQ(keyOnTicks(t, 4), c.channel4) << c.name;
        const auto ch6 = keyOnTicks(t, 6);
        EXPECT_EQ(ch6.empty() ? -1 : ch6[0], c.channel6) << c.name;
    }
}

TEST_F(Sequencer, SpeedChangeBeforeABreakSetsItsReloadAndAfterItIsNeverPlayed) {
    struct Case {
        const char* name;
        std::vector<test::Entry> line0;
        std::vector<int> keyOns; // of channel 2, which plays lines 0 and 1 of pattern 1
    };
    // When F comes first the new speed 5 is in force at the break, so pattern 1 starts on tick 5 +
    // 1 = 6 and its next line is on tick 11. When D comes first the F behind it is never read, and
    // speed 3 gives ticks 4 and 7.
    const Case cases[] = {
        {"F then D", {effectOnly(0, 0xF, 5), effectOnly(1, 0xD, 0)}, {6, 11}},
        {"D then F", {effectOnly(1, 0xD, 0), effectOnly(0, 0xF, 5)}, {4, 7}},
    };
    for (const Case& c : cases) {
        ModuleBuilder b;
        b.speed = 3;
        b.orders = {0, 1};
        b.pattern(0, {{0, c.line0}});
        b.pattern(1, {{0, {note(2, 1, 4)}}, {1, {note(2, 2, 4)}}});
        play(b);
        EXPECT_EQ(keyOnTicks(ticks(14), 2), c.keyOns) << c.name;
    }
}

TEST_F(Sequencer, KeyOffNoteLoadsTheInstrumentWithoutKeyingOn) {
    ModuleBuilder b;
    b.speed = 1;
    b.instruments = {{1, test::instrumentWithLevel(0x15)}};
    b.pattern(
        0, {{0, {note(0, 7, 2, 1)}}, {1, {note(0, 15, 0, 1)}}, {2, {note(0, 15, 0, 1, 0x3, 4)}}});
    play(b);
    const auto t = ticks(3);
    ASSERT_EQ(t[1].size(), 12u); // key off, then the 11 instrument registers
    // The key-off write equals the shadow value, which has lost bit 20h and keeps the octave and
    // frequency bits, so the note fades out at its own pitch.
    EXPECT_EQ(t[1][0], (RegWrite{0xB0, uint8_t(oplDriver.shadowB0[0])}));
    EXPECT_FALSE(oplDriver.shadowB0[0] & 0x20);
    // After the key off come 20h, 23h, 40h and 43h, so index 4 is the level register that
    // instrumentWithLevel sets.
    EXPECT_EQ(t[1][4], (RegWrite{0x43, 0x15}));
    EXPECT_TRUE(t[2].empty()) << "tone portamento to a key off does nothing";
}

TEST_F(Sequencer, NotesOutsideTheScaleReleaseAndChangeInstrumentOnly) {
    // Playable notes are 1 to 12. The values tried here are outside that range and differ from the
    // key off, 15.
    for (uint8_t n : {0, 13, 14}) {
        ModuleBuilder b;
        b.speed = 1;
        b.instruments = {{17, test::instrumentWithLevel(0x22)}};
        b.pattern(0, {{0, {note(0, 7, 2)}}, {1, {note(0, n, 3, 17)}}});
        play(b);
        const auto t = ticks(2);
        // One key off and 11 instrument registers make 12 writes. A14 or B14 pitch write for
        // octave 3 would raise the count.
        ASSERT_EQ(t[1].size(), 12u) << int(n);
        EXPECT_EQ(t[1][4], (RegWrite{0x43, 0x22})) << int(n);
        EXPECT_FALSE(keysOn(t[1], 0)) << int(n);
    }
}

TEST_F(Sequencer, TonePortamentoMovesTowardItsTargetAndLandsOnIt) {
    const uint16_t from = uint16_t(4 * 344 + noteFreq[1] - 342); // C# octave 4
    const uint16_t to = uint16_t(4 * 344 + noteFreq[3] - 342);   // D#, 45 above
    // Parameter 0 keeps the speed set earlier, so both rounds have to slide by 20 per tick.
    for (uint8_t p : {20, 0}) {
        ModuleBuilder b;
        b.speed = 4;
        std::vector<Line> lines = {{0, {note(0, 1, 4, 0, 0x3, 20)}}, // sets speed 20, target C#
                                   {1, {note(0, 1, 4)}},
                                   {2, {note(0, 3, 4, 0, 0x3, p)}}};
        b.pattern(0, lines);
        play(b);
        ticks(8);
        ASSERT_EQ(getPitch(0), from);
        std::vector<uint16_t> seen;
        for (int i = 0; i < 4; ++i) {
            ticks(1);
            seen.push_back(getPitch(0));
        }
        // The start is 1397 and the target 1442. The slide reaches 1417 and 1437, and a full third
        // step to 1457 would overshoot, so it stops on 1442 and ends there.
        EXPECT_EQ(seen, (std::vector<uint16_t>{uint16_t(from + 20), uint16_t(from + 40), to, to}))
            << int(p);
        EXPECT_FALSE(radPlayer.portaActive[0]);
    }
}

TEST_F(Sequencer, TonePortamentoAtSpeedZeroNeverMovesAndEndsWithItsLine) {
    ModuleBuilder b;
    b.speed = 3;
    // The fixture starts a new machine for each test and no earlier line has set a slide speed, so
    // parameter 0 leaves it at zero.
    b.pattern(0, {{0, {note(0, 1, 4)}}, {1, {note(0, 6, 4, 0, 0x3, 0)}}, {2, {}}});
    play(b);
    ticks(4);
    EXPECT_TRUE(radPlayer.portaActive[0]);
    const uint16_t p = getPitch(0);
    ticks(2);
    EXPECT_EQ(getPitch(0), p);
    ticks(1);
    EXPECT_FALSE(radPlayer.portaActive[0]);
}

TEST_F(Sequencer, EffectFiveKeysTheNoteOnThenSlidesItTowardTheEarlierTarget) {
    ModuleBuilder b;
    b.speed = 2;
    const uint16_t target = uint16_t(2 * 344 + noteFreq[12] - 342);
    b.pattern(0, {{0, {note(0, 12, 2, 0, 0x3, 30)}}, {1, {note(0, 1, 4, 0, 0x5, 55)}}});
    play(b);
    ticks(2);
    oplDriver.shadowLevel[0] = 0x3F - 20; // volume 20
    const auto t = ticks(1);
    EXPECT_TRUE(keysOn(t[0], 0));
    const uint16_t noteOnPitch = uint16_t(4 * 344 + noteFreq[1] - 342);
    EXPECT_EQ(getPitch(0), noteOnPitch - 30);
    EXPECT_EQ(volumeOf(0), 25) << "and the volume rises by 55 - 50";
    ticks(1);
    EXPECT_EQ(getPitch(0), noteOnPitch - 60);
    // Both steps were full ones only if the target is still further down, which this confirms.
    EXPECT_GT(noteOnPitch - 60, target);
}

TEST_F(Sequencer, VolumeSlideAndSetVolume) {
    struct Case {
        uint8_t effect, parameter;
        std::vector<uint8_t> volumes; // from 30, after each of 5 ticks
    };
    // Parameters below 50 lower the volume by that amount and those above 50 raise it by the
    // excess, so 60 adds 10 per tick and 50 changes nothing. Results stay within 0 to 63, and 0Ch
    // sets the volume with the same upper limit.
    const Case cases[] = {
        {0xA, 50, {30, 30, 30, 30, 30}}, {0xA, 60, {40, 50, 60, 63, 63}},
        {0xA, 20, {10, 0, 0, 0, 0}},     {0xC, 80, {63, 63, 63, 63, 63}},
        {0xC, 12, {12, 12, 12, 12, 12}},
    };
    for (const Case& c : cases) {
        ModuleBuilder b;
        b.speed = 10;
        // The level is 40h | 33 = 61h: volume 63 - 33 = 30 with one key scaling bit set, which the
        // slides have to leave alone.
        b.instruments = {{1, test::instrumentWithLevel(0x40 | (63 - 30))}};
        b.pattern(0, {{0, {note(0, 1, 4, 1, c.effect, c.parameter)}}});
        play(b);
        std::vector<uint8_t> v;
        for (int i = 0; i < 5; ++i) {
            ticks(1);
            v.push_back(volumeOf(0));
        }
        EXPECT_EQ(v, c.volumes) << int(c.effect) << "/" << int(c.parameter);
        EXPECT_EQ(oplDriver.shadowLevel[0] & 0xC0, 0x40) << "key scale bits kept";
    }
}

TEST_F(Sequencer, NothingAfterThePatternsLastStoredLinePlays) {
    ModuleBuilder b;
    b.speed = 1;
    b.pattern(0, {{0, {note(0, 1, 4)}}});
    auto& bytes = b.patterns[0];
    for (uint8_t x : test::patternBytes({{3, {note(1, 1, 4)}}}))
        bytes.push_back(x); // looks like line 3
    play(b);
    EXPECT_TRUE(keyOnTicks(ticks(64), 1).empty());
}

TEST_F(Sequencer, OrderListLoopsAndFollowsJumps) {
    ModuleBuilder b;
    b.speed = 1;
    // 82h is a jump to order position 2, not a pattern. It takes no time of its own, so pattern 2
    // follows pattern 3 directly.
    b.orders = {0, 1, 2, 3, 0x82};
    for (int p = 0; p < 4; ++p) b.pattern(p, {{0, {note(uint8_t(p), 1, 4)}}});
    play(b);
    const auto t = ticks(64 * 7);
    std::vector<int> order;
    for (size_t i = 0; i < t.size(); i += 64) {
        for (int c = 0; c < 4; ++c) {
            if (keysOn(t[i], c)) order.push_back(c);
        }
    }
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 2, 3, 2}));
}

// ---------------------------------------------------------------- damaged modules

TEST_F(Sequencer, JumpChainThatComesBackPlaysSilenceAndTheSongGoesOn) {
    ModuleBuilder b;
    b.speed = 1;
    // Positions 1 and 2 jump to each other and never reach a pattern. The player has to give up on
    // the chain, and pattern 0 returns after two silent passes, on tick 3 * 64 = 192.
    b.orders = {0, 0x82, 0x81};
    b.pattern(0, {{0, {note(0, 1, 4)}}});
    play(b);
    EXPECT_EQ(keyOnTicks(ticks(64 * 4), 0), (std::vector<int>{0, 192}));
}

TEST_F(Sequencer, ChannelsAbove8AreReadOverAndPatternsAbove31AreSilent) {
    ModuleBuilder b;
    b.speed = 1;
    b.orders = {40, 0};
    b.pattern(
        0, {{0, {note(12, 1, 4, 0, 0xD, 5), note(0, 1, 4)}}, {1, {note(9, 2, 4), note(1, 2, 4)}}});
    // Channel 9 ends line 1 (its bit 7 is set by hand below): channel 1 is never reached.
    auto& bytes = b.patterns[0];
    bytes[9] |= 0x80;
    play(b);
    const auto t = ticks(64 + 3);
    // The first 64 ticks are pattern 40. Obeying the break on channel 12 would have dropped the
    // channel 0 entry behind it, so a key-on at tick 64 shows that it was read over.
    EXPECT_EQ(keyOnTicks(t, 0), std::vector<int>{64})
        << "pattern 40 is silent; no break from channel 12";
    EXPECT_TRUE(keyOnTicks(t, 1).empty());
}

TEST_F(Sequencer, AnInstrumentLeftByALongerModuleThatLiesPastTheImageIsPassedOver) {
    ModuleBuilder longer;
    longer.withDescription = true;
    longer.description = std::string(300, 'x');
    longer.instruments = {{2, test::instrumentWithLevel(0x15)}};
    play(longer);
    // The data lies at 18 + 301 + 1 = 320, behind the header, the text with its end byte and the
    // record number.
    ASSERT_GT(radModule.instrumentPos[2], 300);

    ModuleBuilder shorter; // defines no instrument and ends well before that position
    shorter.speed = 1;
    shorter.pattern(0, {{0, {note(0, 7, 2, 2)}}});
    play(shorter);
    // Starting the second module has not cleared the old position, which now points beyond the
    // image. The player must compare it with the image size before reading.
    ASSERT_LT(rig.image.size(), radModule.instrumentPos[2]);
    const auto t = ticks(1);
    ASSERT_EQ(t[0].size(), 4u) << "key off, volume, A0h, B0h; no instrument registers";
    EXPECT_EQ(t[0][0].reg, 0xB0);
    EXPECT_EQ(t[0][1].reg, 0x43);
    EXPECT_TRUE(keysOn(t[0], 0));
}

TEST_F(Sequencer, EveryCutOfAModuleIndexesAndPlaysWithoutReadingPastIt) {
    // Only the signature and the version byte are checked: a cut shorter than those is
    // refused, any longer one plays what it holds and keeps playing.
    const auto expectedStatus = [](size_t n) {
        // Four bytes of signature are compared, and the version byte at offset 16 needs a length
        // of at least 17.
        if (n < 4) return MusicStatus::notRad;
        if (n < 17) return MusicStatus::badVersion;
        return MusicStatus::plays;
    };
    // Register numbers that exist on the OPL2: whatever a cut leaves the player to read, it
    // may only reach the chip through channels 0-8 and their operators.
    const auto isOplRegister = [](uint8_t r) {
        // Operator offsets come in three groups, 00h to 05h, 08h to 0Dh and 10h to 15h. Register
        // 43h has offset 03h and exists, while 46h has offset 06h and does not.
        const auto op = [](uint8_t low) { return low <= 0x15 && (low & 7) <= 5; };
        if (r == 0x01 || r == 0x08 || r == 0xBD) return true;
        if (r >= 0x20 && r < 0xA0) return op(uint8_t(r & 0x1F));
        if (r >= 0xE0) return op(uint8_t(r - 0xE0));
        return (r & 0x0F) <= 8 && (r >> 4 == 0xA || r >> 4 == 0xB || r >> 4 == 0xC);
    };
    const std::vector<uint8_t> full = test::sampleSong();
    size_t played = 0, mostPerTick = 0;
    for (size_t n = 0; n <= full.size(); ++n) {
        SCOPED_TRACE(testing::Message() << "cut at " << n << " of " << full.size());
        // An allocation of exactly n bytes: the sanitizer builds catch any read past it.
        std::vector<uint8_t> cut(full.begin(), full.begin() + ptrdiff_t(n));
        installMusicTimer();
        // data() of an empty vector may or may not be null, so the null image is passed
        // explicitly.
        const MusicStatus s = startModule(cut.empty() ? nullptr : cut.data(), uint32_t(n));
        ASSERT_EQ(s, expectedStatus(n));
        if (s != MusicStatus::plays) continue;
        ++played;
        for (int i = 0; i < 200; ++i) {
            rig.writes.clear();
            sequencerTick();
            mostPerTick = std::max(mostPerTick, rig.writes.size());
            for (const RegWrite& w : rig.writes) ASSERT_TRUE(isOplRegister(w.reg)) << int(w.reg);
        }
        EXPECT_TRUE(radPlayer.musicPlaying);
        // The player reads from cut, which is freed at the end of this pass, so it has to stop
        // before then.
        stopMusic();
        EXPECT_FALSE(radPlayer.musicPlaying);
    }
    // The loop makes full.size() + 1 cuts, and the 17 lengths from 0 to 16 are refused.
    EXPECT_EQ(played, full.size() - 16);
    // One entry per channel at most, each at most a key off, eleven instrument registers, a
    // level and the two pitch registers, and a slide's two pitch registers on top.
    EXPECT_GT(mostPerTick, 0u);
    // Each of the nine channels can write 1 + 11 + 1 + 2 + 2 = 17 registers in a tick, 153 in all.
    EXPECT_LE(mostPerTick, 9u * 17);
    rig.writes.clear();
}

} // namespace
} // namespace qx

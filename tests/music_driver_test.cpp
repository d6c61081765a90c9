// SPDX-License-Identifier: MIT
// The OPL2 driver and the FM card: register values and order, the shadow registers, the
// linear pitch, detection through the status port and the chip timers.
#include "music_rig.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

using test::MusicRig;
using test::RegWrite;

// A rig with a detected chip and an empty write log.
struct Driver : ::testing::Test {
    MusicRig rig;
    // Detection writes registers itself, so the log is cleared last and each test sees only its
    // own writes. If the chip is not found, the failed ASSERT keeps the test body from running.
    void SetUp() override {
        detectOpl();
        ASSERT_TRUE(oplDriver.chipPresent);
        rig.writes.clear();
    }
};

TEST_F(Driver, NoteOnWritesFrequencyThenKeyOnAtTheCurrentVolume) {
    oplDriver.shadowLevel[4] = 0x8A;
    // Note 12 in octave 4 is F-number 686 (2AEh) in block 4: AEh goes to A4h, and B4h gets key on
    // 20h, block 10h and the high bits 2. The linear pitch has 344 steps to a block and starts at
    // F-number 342, so it is 4 * 344 + 344 = 1720.
    noteOn(4, 12, 4);
    const std::vector<RegWrite> expected = {{0x4C, 0x8A}, {0xA4, 0xAE}, {0xB4, 0x32}};
    EXPECT_EQ(rig.writes, expected); // carrier level of channel 4 is 40h + 0Ch
    EXPECT_EQ(getPitch(4), 1720);

    noteOn(0, 1, 0);
    EXPECT_EQ(getPitch(0), 21);
    rig.writes.clear();
    setPitch(0, 21); // B0h first, keeping key on; then A0h: F-number 363 (16Bh) in block 0
    EXPECT_EQ(rig.writes, (std::vector<RegWrite>{{0xB0, 0x21}, {0xA0, 0x6B}}));
}

TEST_F(Driver, SetPitchKeepsKeyOnAndHighBitsAndRoundTrips) {
    oplDriver.shadowB0[2] = 0xC0; // bits 6-7 carried along, key off
    setPitch(2, 1720);
    // 1720 is exactly 5 * 344, so setPitch picks block 5 and F-number 342 (156h), where noteOn
    // would reach the same pitch in block 4. Bit 5 stays clear: setting a pitch does not key a
    // note on.
    EXPECT_EQ(oplDriver.shadowB0[2], 0xC0 | (5 << 2) | 1);
    EXPECT_EQ(oplDriver.shadowA0[2], 342 & 0xFF);
    // 343 and 344 lie on either side of a block change; 2751 is the last pitch of block 7 before
    // the range above it.
    for (uint16_t p : {0, 1, 343, 344, 1000, 2751}) {
        setPitch(2, p);
        EXPECT_EQ(getPitch(2), p) << p;
    }
}

// 2752 / 344 would be block 8, which the three block bits cannot hold. The F-number grows past its
// usual range instead, 342 + 344 = 686.
TEST_F(Driver, PitchesAboveTheTopOctaveStayInBlockSeven) {
    noteOn(1, 12, 7); // C of octave 7: F-number 686 in block 7, pitch 2752
    ASSERT_EQ(getPitch(1), 2752);
    setPitch(1, 2752);
    EXPECT_EQ(getPitch(1), 2752);
    EXPECT_TRUE(oplDriver.shadowB0[1] & 0x20) << "key on kept";
    // Far above the range the F-number stops at 1023, the most its ten bits can hold.
    setPitch(1, 60000);
    EXPECT_EQ((oplDriver.shadowB0[1] >> 2) & 7, 7);
    EXPECT_EQ(((oplDriver.shadowB0[1] & 3) << 8) | oplDriver.shadowA0[1], 1023);
}

// The chip's level is an attenuation, so the value written is 63 less the volume: 40 gives 23 and
// 0 gives 63, the softest. Volumes above 63 count as 63, and bits 6-7 of the shadow are carried
// over.
TEST_F(Driver, SetVolumeScalesClampsAndKeepsKeyScaleBits) {
    struct Case {
        uint8_t volume, expected;
    };
    for (Case c :
         {Case{200, 0xC0}, Case{0, 0xFF}, Case{63, 0xC0}, Case{64, 0xC0}, Case{40, 0xC0 | 23}}) {
        // Put back for each case, as setVolume stores its result in the shadow.
        oplDriver.shadowLevel[8] = 0xC5;
        rig.writes.clear();
        setVolume(8, c.volume);
        ASSERT_EQ(rig.writes.size(), 1u);
        EXPECT_EQ(rig.writes[0], (RegWrite{0x55, c.expected})) << int(c.volume);
        EXPECT_EQ(oplDriver.shadowLevel[8], c.expected);
    }
}

TEST_F(Driver, LoadInstrumentProgramsBothOperatorsInOrder) {
    const uint8_t r[11] = {0xA0, 0xA1, 0x8A, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA};
    // In the instrument the carrier's byte comes before the modulator's, but the modulator's
    // register is written first: r[1] goes to 28h, then r[0] to 2Bh. Byte 8 is for the channel
    // register C3h and goes out last.
    loadInstrument(3, r); // channel 3: modulator offset 8
    const std::vector<RegWrite> expected = {{0x28, 0xA1}, {0x2B, 0xA0}, {0x48, 0xA3}, {0x4B, 0x8A},
                                            {0x68, 0xA5}, {0x6B, 0xA4}, {0x88, 0xA7}, {0x8B, 0xA6},
                                            {0xE8, 0xAA}, {0xEB, 0xA9}, {0xC3, 0xA8}};
    EXPECT_EQ(rig.writes, expected);
    // The shadow keeps the carrier level 0x8A; its low six bits are 10, so the volume is 63 - 10 =
    // 53.
    EXPECT_EQ(63 - (oplDriver.shadowLevel[3] & 0x3F), 53);
    rig.writes.clear();
    refreshVolume(3);
    EXPECT_EQ(rig.writes, (std::vector<RegWrite>{{0x4B, 0x8A}}));
}

TEST_F(Driver, KeyOffAndResetLeaveTheShadowsAlone) {
    oplDriver.shadowB0[5] = 0x1D; // never keyed on
    // 0x1D has bit 5 clear already, but the register is written all the same.
    keyOff(5);
    EXPECT_EQ(rig.writes, (std::vector<RegWrite>{{0xB5, 0x1D}}));

    noteOn(6, 10, 3);
    const uint8_t b0 = oplDriver.shadowB0[6];
    rig.writes.clear();
    resetOpl();
    // One write for every address from 20h to F5h in rising order, those the chip does not have
    // included: F5h - 20h + 1 = 214.
    ASSERT_EQ(rig.writes.size(), 214u);
    for (size_t i = 0; i < rig.writes.size(); ++i) {
        const int reg = 0x20 + int(i);
        EXPECT_EQ(rig.writes[i],
                  (RegWrite{uint8_t(reg), uint8_t(reg >= 0x43 && reg <= 0x54 ? 0x3F : 0)}));
    }
    EXPECT_EQ(oplDriver.shadowB0[6], b0);
    rig.writes.clear();
    // The reset cleared the chip but not the shadow, so this key off brings back the old block and
    // frequency bits with only bit 5 removed.
    keyOff(6);
    EXPECT_EQ(rig.writes, (std::vector<RegWrite>{{0xB6, uint8_t(b0 & 0xDF)}}));
}

TEST(Detection, FindsTheChipOnlyWhenTimerOneExpiresInTime) {
    struct Case {
        FmCardKind kind;
        bool found;
    };
    for (Case c : {Case{FmCardKind::opl2, true}, Case{FmCardKind::absent, false},
                   Case{FmCardKind::statusReadsZero, false}}) {
        MusicRig rig;
        resetFmCard(c.kind);
        const int64_t before = showTimeNs();
        detectOpl();
        EXPECT_EQ(oplDriver.chipPresent, c.found) << int(c.kind);
        EXPECT_GE(showTimeNs() - before, 79'000'000) << "the wait is show time";
        // The timer probe takes 6 writes, and only a chip that was found gets the 214 of the
        // reset. An absent card logs nothing, though the probe still waits its full time.
        const size_t detectWrites = c.kind == FmCardKind::absent ? 0 : 6;
        EXPECT_EQ(rig.writes.size(), detectWrites + (c.found ? 214 : 0));
    }
}

TEST(FmCard, StatusRegisterFollowsTheTimersInShowTime) {
    MusicRig rig;
    // Only the top three bits count here: bit 7 is set with either flag, bit 6 belongs to timer 1
    // and bit 5 to timer 2. So 0xA0 means timer 2 alone and 0xE0 both.
    EXPECT_EQ(fmPortIn(0x388) & 0xE0, 0x00);
    fmPortOut(0x388, 0x02);
    fmPortOut(0x389, 0x00); // timer 1: 256 steps of 80 us, about 20.6 ms
    fmPortOut(0x388, 0x03);
    fmPortOut(0x389, 0xFF); // timer 2: one step of 320 us
    fmPortOut(0x388, 0x04);
    fmPortOut(0x389, 0x03); // start both
    EXPECT_EQ(fmPortIn(0x388) & 0xE0, 0x00) << "no time has passed";
    delayMs(1);
    EXPECT_EQ(fmPortIn(0x388) & 0xE0, 0xA0) << "timer 2 only";
    delayMs(25);
    EXPECT_EQ(fmPortIn(0x388) & 0xE0, 0xE0);
    // Register 4 is still selected from the start command, so the data port alone is enough here
    // and below.
    fmPortOut(0x389, 0x80); // IRQ reset
    EXPECT_EQ(fmPortIn(0x388) & 0xE0, 0x00);
    // Bit 0 starts timer 1, bits 5 and 6 mask both flags; the overflow within the 30 ms must not
    // show.
    fmPortOut(0x389, 0x61); // timer 1 started but masked
    delayMs(30);
    EXPECT_EQ(fmPortIn(0x388) & 0xE0, 0x00);
    EXPECT_EQ(fmPortIn(0x389), 0xFF) << "the data port is write-only";

    fmPortOut(0x389, 0x03);
    delayMs(1);
    EXPECT_EQ(fmPortIn(0x388) & 0xE0, 0xA0) << "the timers reload and overflow again";

    const size_t written = rig.writes.size();
    resetFmCard(false);
    EXPECT_EQ(fmPortIn(0x388), 0xFF);
    fmPortOut(0x388, 0x20);
    fmPortOut(0x389, 0x01);
    EXPECT_EQ(rig.writes.size(), written) << "an absent card takes no writes";
}

TEST(FmCard, SoundsAKeyedNoteAndIsNearlySilentAfterReset) {
    MusicRig rig;
    detectOpl();
    // 4096 frames of two samples, left and right.
    std::vector<int16_t> buf(2 * 4096);
    // Each call renders the next 4096 frames, so it moves the chip on as well as measuring it.
    auto peak = [&buf] {
        renderFm(buf.data(), 4096);
        int m = 0;
        for (int16_t s : buf) m = std::max(m, std::abs(int(s)));
        return m;
    };
    EXPECT_EQ(peak(), 0);
    const uint8_t organ[11] = {0x01, 0x01, 0x00, 0x10, 0xF2, 0xF2, 0x54, 0x54, 0x0E, 0x00, 0x00};
    loadInstrument(0, organ);
    noteOn(0, 10, 4);
    const int loud = peak();
    EXPECT_GT(loud, 1000);
    resetOpl(); // keyed off at the softest carrier level: some 47 dB down
    // This block still holds the sound dying away after the reset and is thrown away; the next one
    // is measured.
    peak();
    EXPECT_LT(peak(), loud / 100);
}

} // namespace
} // namespace qx

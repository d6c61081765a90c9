// SPDX-License-Identifier: MIT
// The FM card's synthesis: it leaves the chip core idle while the core would render exact
// zeros, and runs it from the first write that can change that.
#include "machine/pc.h"
#include "music/fmcard.h"

extern "C" {
#include <adplug/nukedopl.h>
}

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace qx::test {
namespace {

// A reset chip that has only had its timers programmed (what the chip detection does)
// renders exact zeros; the card relies on it to leave the core idle until then.
TEST(FmCard, ResetChipWithOnlyTimerWritesIsExactlySilent) {
    opl3_chip chip{};
    OPL3_Reset(&chip, audioRateHz);
    const uint8_t setup[][2] = {{0x04, 0x60}, {0x04, 0x80}, {0x02, 0xFF}, {0x04, 0x21},
                                {0x03, 0x10}, {0x04, 0x60}, {0x04, 0x80}};
    for (const auto& w : setup) OPL3_WriteReg(&chip, w[0], w[1]);
    std::vector<int16_t> out(2 * 20000);
    for (size_t i = 0; i < 20000; ++i) OPL3_Generate(&chip, &out[2 * i]);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
}

TEST(FmCard, SoundsOnceTheMusicProgramsTheChip) {
    resetFmCard(true);
    auto write = [](uint8_t reg, uint8_t value) {
        fmPortOut(fmAddressPort, reg);
        fmPortOut(fmDataPort, value);
    };
    std::vector<int16_t> out(2 * 4096);
    write(0x02, 0xFF);
    write(0x04, 0x21);
    renderFm(out.data(), 4096);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
    write(0x20, 0x01);
    write(0x23, 0x01);
    write(0x43, 0x00);
    write(0x63, 0xF0);
    write(0x83, 0x77);
    write(0xA0, 0x98);
    write(0xB0, 0x31); // key on
    renderFm(out.data(), 4096);
    EXPECT_TRUE(std::any_of(out.begin(), out.end(), [](int16_t s) { return s != 0; }));
    resetFmCard(true);
    renderFm(out.data(), 4096); // a reset silences it again
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](int16_t s) { return s == 0; }));
}

} // namespace
} // namespace qx::test

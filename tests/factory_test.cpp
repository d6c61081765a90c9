// SPDX-License-Identifier: MIT
// The factory animation: one whole run of the scene on the virtual machine, recorded frame
// by frame at the scene's own pauses, then checked against the course the rules must give.
#include "machine/machine.h"
#include "platform/virtual/virtual_platform.h"
#include "show/boot.h"
#include "vgascenes/factory.h"
#include "vgascenes/factory_picture.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace qx::test {
namespace {

using Anvils = std::array<Anvil, anvilCount>;
using Screen = std::vector<uint8_t>;

Anvils currentAnvils() {
    Anvils a;
    std::copy(std::begin(anvils), std::end(anvils), a.begin());
    return a;
}
Screen currentScreen() { return Screen(frameBuffer(), frameBuffer() + frameBufferBytes); }
Screen currentDac() { return Screen(dacPalette(), dacPalette() + dacBytes); }

// Everything the tests look at, taken at the delays that end each frame and each pass.
struct FactoryRecording {
    std::vector<Anvils> forward; // forward[f - 1]: the anvils at the end of frame f
    std::vector<Anvils> reverse;
    std::vector<uint16_t> delays; // every delayMs count, in order
    Screen screenBeforeFlicker;   // at the end of the last forward frame
    Screen screenAfterFlicker;    // after the 50th pass
    Screen screenFirstReverse;    // at the end of the first reverse frame
    Screen dacAfterForward, dacAfterReverse;
    uint32_t seedAtStart = 0, seedBeforeFlicker = 0, seedAfterFlicker = 0, seedAtEnd = 0;
    int64_t lengthNs = 0;
};

FactoryRecording record() {
    VirtualPlatform machine{VirtualOptions{}};
    bootMachine(machine);
    randomSeed = 12345; // the scene's draws continue whatever the show drew before

    FactoryRecording r;
    int passes = 0;
    machine.onEvent = [&](const ShowEvent& e) {
        if (e.kind != ShowEvent::Kind::delay) return;
        r.delays.push_back(static_cast<uint16_t>(e.value));
        if (e.value == 40 && passes == 0) {
            r.forward.push_back(currentAnvils());
            r.screenBeforeFlicker = currentScreen();
            r.seedBeforeFlicker = e.seed;
        } else if (e.value == 40) {
            r.reverse.push_back(currentAnvils());
            if (r.reverse.size() == 1) r.screenFirstReverse = currentScreen();
        } else if (e.value == 2) {
            if (++passes == 1) r.dacAfterForward = currentDac();
            if (passes == 50) {
                r.screenAfterFlicker = currentScreen();
                r.seedAfterFlicker = e.seed;
            }
        }
    };
    r.seedAtStart = randomSeed;
    const int64_t start = showTimeNs();
    factoryScene();
    r.lengthNs = showTimeNs() - start;
    r.seedAtEnd = randomSeed;
    r.dacAfterReverse = currentDac();
    powerOffMachine();
    return r;
}

class Factory : public ::testing::Test {
protected:
    static void SetUpTestSuite() { run = std::make_unique<FactoryRecording>(record()); }
    static void TearDownTestSuite() { run.reset(); }
    static std::unique_ptr<FactoryRecording> run;
};
std::unique_ptr<FactoryRecording> Factory::run;

struct Position {
    uint16_t x, y;
};

TEST_F(Factory, RunsExactly436ForwardFrames50FlickerPassesAnd130ReverseFrames) {
    ASSERT_EQ(run->forward.size(), 436u);
    ASSERT_EQ(run->reverse.size(), 130u);
    std::vector<uint16_t> expected(436, 40);
    expected.insert(expected.end(), 50, 2);
    expected.insert(expected.end(), 130, 40);
    EXPECT_EQ(run->delays, expected);
    EXPECT_EQ(frameCounter, 130);
    // Only the pauses take show time: 22,740 units of 54.9254/55 ms.
    EXPECT_EQ(run->lengthNs, 22740LL * 54925400 / 55);
}

TEST_F(Factory, AnvilOneFallsOneTwoFourEightTwelveRowsAndLandsOnBeltOne) {
    std::vector<uint16_t> ys;
    for (int f = 20; f <= 26; ++f) ys.push_back(run->forward[f - 1][0].y);
    // On the screen from the end of frame 20; lands at y 27 (standing on row 31) in frame 25.
    EXPECT_EQ(ys, (std::vector<uint16_t>{0, 1, 3, 7, 15, 27, 27}));
    EXPECT_EQ(run->forward[24][0].speed, 0);
    EXPECT_EQ(run->forward[25][0].x, 21); // then it rides belt 1 to the right
}

TEST_F(Factory, AnvilsEnterTheScreenAtTheirFramesAndColumns) {
    const int entryFrame[anvilCount] = {20, 60, 100, 140, 180, 220, 260};
    const uint16_t entryX[anvilCount] = {20, 170, 20, 170, 20, 162, 23};
    for (int k = 1; k <= anvilCount; ++k) {
        int first = 0;
        for (int f = 1; f <= 436 && first == 0; ++f) {
            if (run->forward[f - 1][k - 1].y < 200) first = f;
        }
        EXPECT_EQ(first, entryFrame[k - 1]) << "anvil " << k;
        EXPECT_EQ(run->forward[first - 1][k - 1].y, 0) << "anvil " << k;
        EXPECT_EQ(run->forward[first - 1][k - 1].x, entryX[k - 1]) << "anvil " << k;
    }
}

TEST_F(Factory, ForwardRunRestartsFourAnvilsFromTheCrateAndNoOthers) {
    struct Restart {
        int anvil, frame;
        uint16_t fromX, toX;
        bool operator==(const Restart&) const = default;
    };
    std::vector<Restart> seen;
    for (int f = 2; f <= 436; ++f) {
        for (int k = 1; k <= anvilCount; ++k) {
            const Anvil& before = run->forward[f - 2][k - 1];
            const Anvil& after = run->forward[f - 1][k - 1];
            if (before.y < 200 && after.y < before.y) seen.push_back({k, f, before.x, after.x});
        }
    }
    const std::vector<Restart> expected = {
        {1, 303, 142, 170}, {2, 327, 151, 20}, {3, 383, 142, 170}, {4, 407, 151, 20}};
    EXPECT_EQ(seen, expected);
    for (const Restart& r : expected) {
        EXPECT_EQ(run->forward[r.frame - 2][r.anvil - 1].y, 175) << "resting in the crate";
        // Restarted on the top row, it begins its fall in the same frame.
        EXPECT_EQ(run->forward[r.frame - 1][r.anvil - 1].y, 1);
    }
}

TEST_F(Factory, EveryAnvilEndsEachRunAtRestWhereTheCourseLeavesIt) {
    const Position endForward[anvilCount] = {{278, 127}, {55, 67},   {219, 22}, {45, 27},
                                             {121, 127}, {204, 127}, {124, 77}};
    const Position endReverse[anvilCount] = {{303, 186}, {181, 97},  {89, 22}, {7, 187},
                                             {8, 183},   {303, 182}, {250, 97}};
    for (int k = 1; k <= anvilCount; ++k) {
        const Anvil& f = run->forward.back()[k - 1];
        const Anvil& r = run->reverse.back()[k - 1];
        EXPECT_EQ(f.x, endForward[k - 1].x) << "anvil " << k;
        EXPECT_EQ(f.y, endForward[k - 1].y) << "anvil " << k;
        EXPECT_EQ(f.speed, 0) << "anvil " << k;
        EXPECT_EQ(r.x, endReverse[k - 1].x) << "anvil " << k;
        EXPECT_EQ(r.y, endReverse[k - 1].y) << "anvil " << k;
        EXPECT_EQ(r.speed, 0) << "anvil " << k;
    }
}

TEST_F(Factory, BeltColoursAfterEachRun) {
    const std::array<uint8_t, 84> stored = storedScenePalette();
    auto entry = [](const Screen& dac, int i) {
        return Screen(dac.begin() + 3 * i, dac.begin() + 3 * i + 3);
    };
    auto storedEntry = [&](int i) {
        return Screen(stored.begin() + 3 * i, stored.begin() + 3 * i + 3);
    };
    // 436 forward steps: 1..3 hold stored 2, 3, 1; 5..8 are back to their own colours.
    const int afterForward[9] = {0, 2, 3, 1, 4, 5, 6, 7, 8};
    // 306 net forward steps: 1..3 their own again; 5..8 hold stored 7, 8, 5, 6.
    const int afterReverse[9] = {0, 1, 2, 3, 4, 7, 8, 5, 6};
    for (int i = 0; i <= 27; ++i) {
        const int f = i <= 8 ? afterForward[i] : i;
        const int r = i <= 8 ? afterReverse[i] : i;
        EXPECT_EQ(entry(run->dacAfterForward, i), storedEntry(f)) << "entry " << i;
        EXPECT_EQ(entry(run->dacAfterReverse, i), storedEntry(r)) << "entry " << i;
    }
}

TEST_F(Factory, FlickerRecoloursOnlyTheSignWithItsOwnDrawsAndTheReverseSignCoversIt) {
    const Screen& before = run->screenBeforeFlicker;
    const Screen& after = run->screenAfterFlicker;
    int changed = 0;
    for (uint32_t o = 0; o < frameBufferBytes; ++o) {
        const int x = static_cast<int>(o % 320) - 201, y = static_cast<int>(o / 320) - 161;
        const bool inMask =
            o < 64000 && x >= 0 && x < 48 && y >= 0 && y < 28 && SignForward.at(y, x) != 0;
        if (!inMask) {
            ASSERT_EQ(after[o], before[o]) << "offset " << o;
            continue;
        }
        ASSERT_GE(after[o], 1);
        ASSERT_LE(after[o], 21);
        changed += after[o] != before[o] ? 1 : 0;
        // The first reverse frame shows the Reverse sign over every recoloured pixel.
        EXPECT_EQ(run->screenFirstReverse[o], SignReverse.at(y, x));
    }
    EXPECT_GT(changed, 1000);

    // The flicker draws 1,224 values per pass and the scene draws nothing else.
    auto steps = [](uint32_t from, uint32_t to) {
        int n = 0;
        while (from != to && n <= 100000) {
            from = from * 134775813u + 1u;
            ++n;
        }
        return n;
    };
    EXPECT_EQ(run->seedBeforeFlicker, run->seedAtStart);
    EXPECT_EQ(steps(run->seedBeforeFlicker, run->seedAfterFlicker), 61200);
    EXPECT_EQ(run->seedAtEnd, run->seedAfterFlicker);
}

// A falling anvil's steps within one frame: a landing in an early step turns the remaining
// steps into redraws in place.
TEST_F(Factory, LandingPartWayThroughAFrameLeavesTheAnvilWhereItStands) {
    VirtualPlatform machine{VirtualOptions{}};
    bootMachine(machine);
    drawFactoryPicture();
    // Over the wall at x 20, two rows above its place on belt 1 (surface row 31), falling
    // with speed 8: the third step lands, the five after it redraw.
    Anvil a{20, 25, 20, 25, 8};
    updateAnvil(a, 1);
    EXPECT_EQ(a.y, 27);
    EXPECT_EQ(a.speed, 0);
    EXPECT_EQ(a.prevY, 27);
    for (int c = 0; c < 6; ++c) {
        for (int r = 0; r < 4; ++r) {
            const uint8_t want = AnvilSprite.at(r, c) != 0
                                     ? AnvilSprite.at(r, c)
                                     : WallTile.at((27 + r) % 12, (20 + c) % 12);
            EXPECT_EQ(pixelAt((27 + r) * 320 + 20 + c), want);
        }
    }
    // Nothing of the anvil is left above its final place.
    for (int c = 0; c < 6; ++c)
        EXPECT_EQ(pixelAt(26 * 320 + 20 + c), WallTile.at(26 % 12, (20 + c) % 12));
    powerOffMachine();
}

} // namespace
} // namespace qx::test

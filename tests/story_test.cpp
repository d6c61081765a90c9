// SPDX-License-Identifier: MIT
// The story page and the credits on the virtual machine: the page's text and its one key,
// the fade that gives every character back, and the last wait with its nag line.
#include "machine_fixture.h"

#include "show/boot.h"
#include "textscenes/story.h"
#include "textscenes/story_texts.h"

#include <array>
#include <cstring>
#include <iterator>
#include <numeric>
#include <vector>

namespace qx::test {
namespace {

namespace texts = storyTexts;

// Show time of `ms` delay units, as the machine counts them.
int64_t delayNs(int64_t ms) { return ms * 54925400 / 55; }

class Scene : public MachineTest {
protected:
    // A fresh machine with these keys (name, show time in ms), in the state the scene is
    // entered in: mode 13h, whole-screen window, the given attribute.
    void enter(std::vector<std::pair<const char*, int64_t>> keys, uint8_t attribute) {
        VirtualOptions o;
        for (auto& [name, ms] : keys) {
            auto k = parseKeyName(name);
            ASSERT_TRUE(k.has_value()) << name;
            k->timeNs = ms * 1000000;
            o.keys.push_back(*k);
        }
        start(o);
        setVideoMode(modeVga);
        textAttribute = attribute;
    }
};

using Story = Scene;

TEST_F(Story, PageInAttributeFiveEndsWithTheCursorOnRow23) {
    enter({{"a", 9000}}, 0x05);
    storyScreen();
    EXPECT_EQ(videoMode(), modeText);
    for (int y = 1; y <= 22; ++y) {
        EXPECT_EQ(row(y), storyRow(y)) << y;
        for (int x = 1; x <= 80; ++x) {
            const bool written = x <= int(texts::story[y - 1].size());
            ASSERT_EQ(attr(x, y), written ? 0x05 : 0x07) << x << "," << y;
        }
    }
    EXPECT_EQ(row(23), "");
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 23);
    EXPECT_EQ(videoState().cursorFirst, 6); // visible, the shape the mode switch restored
    EXPECT_EQ(showTimeNs(), 9000 * 1000000LL);
}

TEST_F(Story, AKeyDuringThePauseEndsThePageAsSoonAsItsTextIsOut) {
    // Extended keys leave their second half behind: the page does not flush.
    const struct {
        const char* key;
        bool secondHalfLeft;
    } cases[] = {{"a", false}, {"f1", true}};
    for (const auto& c : cases) {
        enter({{c.key, 100}}, 0x05);
        storyScreen();
        EXPECT_EQ(showTimeNs(), delayNs(300)) << c.key;
        EXPECT_EQ(row(22), "Anyway.") << c.key;
        EXPECT_EQ(keyPressed(), c.secondHalfLeft) << c.key;
    }
}

TEST(CycleCharacters, OnePassSkipsTheSpaceAndLeavesAttributes) {
    VirtualPlatform machine{VirtualOptions{}};
    bootMachine(machine);
    uint8_t* s = textScreen();
    const uint8_t before[] = {31, 32, 255, 0, 'A', 30, 33, 254};
    const uint8_t after[] = {33, 32, 0, 1, 'B', 31, 34, 255};
    for (int i = 0; i < 8; ++i) {
        s[2 * i] = before[i];
        s[2 * i + 1] = uint8_t(0x11 * i);
    }
    cycleCharacters();
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(s[2 * i], after[i]) << int(before[i]);
        EXPECT_EQ(s[2 * i + 1], uint8_t(0x11 * i));
    }
    // Every code but the space comes back after 255 passes, and only then.
    for (int i = 0; i < textScreenBytes; i += 2) s[i] = uint8_t(i / 2);
    std::array<uint8_t, textScreenBytes> start;
    std::memcpy(start.data(), s, textScreenBytes);
    for (int pass = 1; pass <= 255; ++pass) {
        cycleCharacters();
        for (int i = 0; i < 512; i += 2) {
            const bool back = s[i] == start[i];
            ASSERT_EQ(back, pass == 255 || start[i] == 32) << "code " << i / 2 << " pass " << pass;
        }
    }
    EXPECT_EQ(std::memcmp(s, start.data(), textScreenBytes), 0);
    powerOffMachine();
}

// What the credits did: their pauses in order, the screen when the fade ended and after
// the last key, and the row-18 text at each idle iteration around the nag's start.
struct CreditsRun {
    std::vector<uint32_t> pauses;
    std::array<uint8_t, textScreenBytes> afterFade{};
    std::vector<std::string> row18ByIteration; // iterations 44,989 .. 44,992
};

class Credits : public Scene {
protected:
    CreditsRun run(std::vector<std::pair<const char*, int64_t>> keys) {
        enter(keys, 0x05);
        CreditsRun r;
        int idleIterations = 0;
        machine->onEvent = [&](const ShowEvent& e) {
            if (e.kind != ShowEvent::Kind::delay) return;
            r.pauses.push_back(e.value);
            // The 1 + 510 pauses of the mode switch and the fade come first.
            if (r.pauses.size() == 511) {
                std::memcpy(r.afterFade.data(), textScreen(), textScreenBytes);
            }
            if (r.pauses.size() > 511) {
                ++idleIterations;
                if (idleIterations >= 44989 && idleIterations <= 44992) {
                    r.row18ByIteration.push_back(row(18));
                }
            }
        };
        creditsScreen();
        machine->onEvent = nullptr;
        return r;
    }
};

TEST_F(Credits, FadeRestoresTheTextAndEarlyKeysDoNotEndTheWait) {
    // Keys while the text is written and during all three phases of the fade.
    const CreditsRun r = run({{"a", 100}, {"f2", 5000}, {"b", 12000}, {"c", 17500}, {"d", 30000}});
    ASSERT_GE(r.pauses.size(), 511u);
    EXPECT_EQ(r.pauses[0], 300u);
    const std::vector<uint32_t> fade(r.pauses.begin() + 1, r.pauses.begin() + 511);
    EXPECT_EQ(std::accumulate(fade.begin(), fade.end(), 0u), 18132u);
    EXPECT_EQ(std::accumulate(fade.begin(), fade.begin() + 255, 0u), 8001u);
    EXPECT_EQ(std::accumulate(fade.begin() + 255, fade.begin() + 500, 0u), 7381u);
    EXPECT_EQ(fade[0], 63u);
    EXPECT_EQ(fade[254], 0u);
    EXPECT_EQ(fade[499], 61u);
    EXPECT_EQ(fade[509], 500u);

    // The text stands exactly as written after the fade, in 07h, with the cursor hidden.
    for (int y = 1; y <= 17; ++y) {
        std::string shown;
        for (int x = 0; x < 80; ++x) shown += char(r.afterFade[(y - 1) * 160 + x * 2]);
        EXPECT_EQ(shown, std::string(texts::credits[y - 1]) +
                             std::string(80 - texts::credits[y - 1].size(), ' '))
            << y;
    }
    EXPECT_EQ(attr(1, 1), 0x07);
    EXPECT_EQ(videoState().cursorFirst, 14);

    // Only the key after the fade ends the wait, and no nag came in time.
    EXPECT_GE(showTimeNs(), 30000 * 1000000LL);
    EXPECT_LT(showTimeNs(), 30002 * 1000000LL);
    EXPECT_EQ(row(18), "");
}

TEST_F(Credits, NagLineAfterFortyFiveSecondsAtRow18RewrittenInPlace) {
    const CreditsRun r = run({{"x", 70000}});
    ASSERT_EQ(r.row18ByIteration.size(), 4u);
    EXPECT_EQ(r.row18ByIteration[0], "");
    EXPECT_EQ(r.row18ByIteration[1], ""); // iteration 44,990 reaches the count
    EXPECT_EQ(r.row18ByIteration[2], texts::nagLine);
    EXPECT_EQ(r.row18ByIteration[3], texts::nagLine);
    EXPECT_EQ(row(18), texts::nagLine);
    for (int x = 1; x <= 29; ++x) EXPECT_EQ(attr(x, 18), 0x07);
    EXPECT_EQ(row(19), "");
    EXPECT_EQ(row(17), texts::credits[16]);
    EXPECT_EQ(row(1), texts::credits[0]); // nothing scrolled
    EXPECT_EQ(cursorColumn(), 30);
    EXPECT_EQ(cursorRow(), 18);
    EXPECT_EQ(videoState().cursorFirst, 14);
}

TEST_F(Credits, KeyJustBeforeTheNagEndsTheWaitWithoutIt) {
    // The fade ends after 300 + 18,132 units; 44,990 more iterations still count.
    const int64_t fadeEndMs = (delayNs(300 + 18132)) / 1000000;
    const CreditsRun r = run({{"x", fadeEndMs + 44900}});
    EXPECT_TRUE(r.row18ByIteration.empty());
    EXPECT_EQ(row(18), "");
    EXPECT_EQ(cursorRow(), 18);
}

} // namespace
} // namespace qx::test

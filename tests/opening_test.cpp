// SPDX-License-Identifier: MIT
// The opening scenes on the virtual machine: the warning on the screen as found, the noise
// frames, the memory count and the mock DOS start-up.
#include "machine_fixture.h"

#include "textscenes/opening.h"
#include "textscenes/opening_texts.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

namespace qx::test {
namespace {

using Opening = MachineTest;
namespace texts = openingTexts;

// A full screen of "old 1" .. "old 25" with the cursor at the start of the last row.
VideoState fullScreen() {
    VideoState s;
    for (int y = 1; y <= 25; ++y) {
        const std::string t = "old " + std::to_string(y);
        for (int x = 0; x < 80; ++x) {
            s.text[(y - 1) * 160 + x * 2] = x < int(t.size()) ? uint8_t(t[x]) : ' ';
            s.text[(y - 1) * 160 + x * 2 + 1] = 0x07;
        }
    }
    s.cursorColumn = 0;
    s.cursorRow = 24;
    return s;
}

TEST_F(Opening, WarningScrollsTheScreenAsFoundFromTheLastRow) {
    start(VirtualOptions{}, fullScreen());
    warningScreen();
    // Twelve line ends from row 25: everything moved up twelve rows, nothing was cleared.
    for (int y = 1; y <= 13; ++y) EXPECT_EQ(row(y), "old " + std::to_string(y + 12));
    EXPECT_EQ(row(14), std::string(texts::warningMark) + std::string(texts::warningFirstRow));
    EXPECT_EQ(row(14).size(), 77u);
    for (int x = 1; x <= 8; ++x) EXPECT_EQ(attr(x, 14), 0x84) << x;
    EXPECT_EQ(attr(9, 14), 0x07);
    for (int i = 0; i < 6; ++i) EXPECT_EQ(row(15 + i), texts::warningParagraph[i]);
    EXPECT_EQ(row(20), "life, press } to continue; otherwise press any other key to quit.");
    EXPECT_EQ(row(21), "");
    for (int i = 0; i < 3; ++i) EXPECT_EQ(row(22 + i), texts::warningAfterword[i]);
    EXPECT_EQ(row(25), "");
    EXPECT_EQ(cursorRow(), 25);
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(textAttribute, 0x07);
}

TEST_F(Opening, WarningBelowTheDosPromptKeepsThePrompt) {
    warningScreen();
    EXPECT_EQ(row(1), "C:\\QX>qx-ends");
    EXPECT_EQ(row(2), "");
    EXPECT_EQ(row(3).substr(0, 8), "WARNING!");
    EXPECT_EQ(row(13), "going to screw up. Don't say i didn't warn you.");
    EXPECT_EQ(cursorRow(), 14);
}

// The three noise frames as they stand at their pauses, with the cursor shape then.
struct NoiseRun {
    std::vector<std::array<uint8_t, textScreenBytes>> frames;
    std::vector<uint8_t> cursorFirst;
};

NoiseRun recordNoise(VirtualPlatform& machine) {
    NoiseRun r;
    machine.onEvent = [&](const ShowEvent& e) {
        if (e.kind != ShowEvent::Kind::delay) return;
        EXPECT_EQ(e.value, 100u);
        r.frames.emplace_back();
        std::memcpy(r.frames.back().data(), textScreen(), textScreenBytes);
        r.cursorFirst.push_back(videoState().cursorFirst);
    };
    noiseFlashes();
    machine.onEvent = nullptr;
    return r;
}

TEST_F(Opening, NoiseFramesAreTheGeneratorsFirstValuesInOrder) {
    const NoiseRun run = recordNoise(*machine);
    ASSERT_EQ(run.frames.size(), 3u);
    // The generator from a fresh start, drawn character and attribute alike, cell by cell.
    uint32_t seed = 0;
    for (int f = 0; f < 3; ++f) {
        for (int i = 0; i < textScreenBytes; ++i) {
            seed = seed * 134775813u + 1u;
            ASSERT_EQ(run.frames[f][i], uint8_t((uint64_t(seed) * 255) >> 32)) << f << " " << i;
        }
        EXPECT_EQ(std::count(run.frames[f].begin(), run.frames[f].end(), 255), 0);
        EXPECT_EQ(run.cursorFirst[f], 14) << "the cursor is hidden during the frames";
    }
    EXPECT_EQ(run.frames[0][0], 0);
    EXPECT_EQ(run.frames[0][1], 8);
    EXPECT_EQ(randomSeed, seed);

    // A second run from a fresh start shows the same frames.
    start(VirtualOptions{});
    EXPECT_EQ(recordNoise(*machine).frames, run.frames);
}

TEST_F(Opening, NoiseEndsOnAClearedScreenWithCursorAndForegroundSeven) {
    VideoState screen = dosPromptScreen();
    screen.text[161] = 0x1E; // yellow on blue under the cursor: normalAttribute 1Eh
    start(VirtualOptions{}, screen);
    noiseFlashes();
    for (int y = 1; y <= 25; ++y) EXPECT_EQ(row(y), "") << y;
    EXPECT_EQ(attr(1, 1), 0x07);
    EXPECT_EQ(videoMode(), modeText);
    EXPECT_EQ(videoState().cursorFirst, 6);
    EXPECT_EQ(videoState().cursorLast, 7);
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 1);
    EXPECT_EQ(textAttribute, 0x17);
}

TEST_F(Opening, NoiseWithoutHeapForItsBufferIsRuntimeError203) {
    setHeapCapacity(3999);
    start(VirtualOptions{});
    EXPECT_EQ(haltCode([] { noiseFlashes(); }), 203);
}

TEST_F(Opening, MemoryCountReplacesRowOneInPlace) {
    clearWindow();
    std::vector<std::string> shown;
    std::vector<uint32_t> pauses;
    machine->onEvent = [&](const ShowEvent& e) {
        if (e.kind != ShowEvent::Kind::delay) return;
        pauses.push_back(e.value);
        if (e.value == 750) shown.push_back(row(1));
        EXPECT_EQ(cursorRow(), 1);
        EXPECT_EQ(cursorColumn(), 1);
    };
    memoryCount();
    std::vector<std::string> expected;
    for (int k = 1; k <= 10; ++k) {
        const std::string n = std::to_string(k * 64);
        expected.push_back(std::string(5 - n.size(), '0') + n + " KB OK");
    }
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(pauses.size(), 11u);
    EXPECT_EQ(pauses.back(), 500u);
    EXPECT_EQ(row(1), "00640 KB OK");
    EXPECT_EQ(row(2), "");
}

TEST_F(Opening, BootRowsPromptsAndClicks) {
    clearWindow();
    memoryCount();
    struct PromptPause {
        uint32_t ms;
        int column, row;
    };
    std::vector<PromptPause> prompts;
    int clicks = 0;
    std::vector<uint32_t> typingPauses;
    machine->onEvent = [&](const ShowEvent& e) {
        if (e.kind == ShowEvent::Kind::speaker && e.value == 200) ++clicks;
        if (e.kind != ShowEvent::Kind::delay) return;
        if (e.value >= 750) prompts.push_back({e.value, cursorColumn(), cursorRow()});
        else if (e.value != 2) typingPauses.push_back(e.value);
    };
    const uint32_t seedBefore = randomSeed;
    bootParody();

    const std::vector<std::string> rows = {
        "00640 KB OK",
        "",
        "Starting oXA-DOS...",
        "",
        "Current date is Sat 10-08-1988",
        "Enter new date (mm-dd-yy):",
        "Current time is 5:06:37.09p",
        "Enter new time:",
        "",
        "",
        "Microsloth(R) oXA-DOS(R) Version 2.10",
        std::string(texts::bootRights),
        "",
        "C>zork",
    };
    for (size_t i = 0; i < rows.size(); ++i) EXPECT_EQ(row(int(i) + 1), rows[i]) << i + 1;
    EXPECT_EQ(row(15), "");
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 15);
    for (int x = 1; x <= 80; ++x) ASSERT_EQ(attr(x, 12), 0x07);

    // The date and time pauses wait behind their prompts, the command pause behind "C>";
    // the last pause follows the typed command.
    ASSERT_EQ(prompts.size(), 4u);
    EXPECT_EQ(prompts[0].ms, 750u);
    EXPECT_EQ(prompts[0].column, 28);
    EXPECT_EQ(prompts[0].row, 6);
    EXPECT_EQ(prompts[1].ms, 750u);
    EXPECT_EQ(prompts[1].column, 17);
    EXPECT_EQ(prompts[1].row, 8);
    EXPECT_EQ(prompts[2].ms, 900u);
    EXPECT_EQ(prompts[2].column, 3);
    EXPECT_EQ(prompts[3].ms, 1000u);
    EXPECT_EQ(prompts[3].row, 15);

    // Enter, Enter, then z-o-r-k and its line end: one click each, four random pauses.
    EXPECT_EQ(clicks, 1 + 1 + 5);
    ASSERT_EQ(typingPauses.size(), 4u);
    for (uint32_t p : typingPauses) {
        EXPECT_GE(p, 70u);
        EXPECT_LE(p, 129u);
    }
    uint32_t seed = seedBefore;
    for (int i = 0; i < 4; ++i) seed = seed * 134775813u + 1u;
    EXPECT_EQ(randomSeed, seed);
}

} // namespace
} // namespace qx::test

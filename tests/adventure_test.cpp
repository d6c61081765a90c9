// SPDX-License-Identifier: MIT
// The mock text adventure on the virtual machine: the status bar through every scroll, the
// game text from the bottom row, the clicks of the typed commands and the final screen.
#include "machine_fixture.h"

#include "textscenes/adventure.h"
#include "textscenes/adventure_texts.h"

#include <array>
#include <iterator>
#include <vector>

namespace qx::test {
namespace {

namespace texts = adventureTexts;

// The game as it scrolls up, one entry per screen row, from the banner to the typed
// compiler command.
std::vector<std::string> transcript() {
    using namespace adventureTexts;
    std::vector<std::string> t;
    auto add = [&](auto const& lines) {
        for (std::string_view l : lines) t.emplace_back(l);
    };
    add(banner);
    t.emplace_back();
    add(room);
    t.emplace_back();
    t.push_back(">open mailbox");
    t.emplace_back(mailboxAnswer);
    t.emplace_back();
    t.push_back(">read leaflet");
    t.emplace_back(leafletTaken);
    t.emplace_back(leafletWelcome);
    t.emplace_back();
    add(leafletText);
    t.emplace_back();
    t.push_back(">hello, sailor");
    add(sailorAnswer);
    t.emplace_back();
    t.push_back(">go west");
    add(forestWalk);
    t.emplace_back();
    t.emplace_back(deathBanner);
    t.emplace_back();
    add(hollowVoice);
    t.emplace_back();
    t.push_back("C>turbo qx-cat");
    return t;
}

// What the screen shows at each of the scene's long pauses, and the clicks in between.
struct Pause {
    uint32_t ms;
    std::vector<std::string> rows; // rows 1..25
    std::vector<uint8_t> statusAttributes;
    int cursorX, cursorY; // screen-absolute, from 1
    int clicksBefore;     // clicks since the previous long pause
};

class Adventure : public MachineTest {
protected:
    void run() {
        textAttribute = 0x07;
        int clicks = 0;
        machine->onEvent = [&](const ShowEvent& e) {
            if (e.kind == ShowEvent::Kind::speaker && e.value == 200) ++clicks;
            if (e.kind != ShowEvent::Kind::delay || e.value < 1000) return;
            Pause p{e.value, {}, {}, videoState().cursorColumn + 1, videoState().cursorRow + 1,
                    clicks};
            for (int y = 1; y <= 25; ++y) p.rows.push_back(row(y));
            for (int x = 1; x <= 80; ++x) p.statusAttributes.push_back(attr(x, 1));
            pauses.push_back(p);
            clicks = 0;
        };
        adventureParody();
        clicksAfter = clicks;
        machine->onEvent = nullptr;
    }
    std::vector<Pause> pauses;
    int clicksAfter = 0;
};

TEST_F(Adventure, StatusBarStaysThroughEveryScrollAndCountsMovesInPlace) {
    run();
    ASSERT_EQ(pauses.size(), 5u);
    const uint32_t thinking[] = {2000, 1500, 6000, 7000, 10000};
    const char moves[] = {'0', '1', '2', '3', '3'};
    const std::string status(texts::statusLine);
    for (size_t i = 0; i < 5; ++i) {
        const Pause& p = pauses[i];
        EXPECT_EQ(p.ms, thinking[i]);
        std::string expected = status.substr(0, status.find_last_not_of(' ') + 1);
        expected[73] = moves[i];
        EXPECT_EQ(p.rows[0], expected) << i;
        EXPECT_EQ(p.statusAttributes, std::vector<uint8_t>(80, 0x70)) << i;
    }
}

TEST_F(Adventure, FirstGameTextLandsOnTheBottomRowAndScrollsUp) {
    run();
    const Pause& first = pauses[0];
    // Banner, blank, room, blank, then the prompt on row 25; nothing above the banner.
    const std::vector<std::string> t = transcript();
    for (int y = 2; y <= 14; ++y) EXPECT_EQ(first.rows[y - 1], "") << y;
    for (int i = 0; i < 10; ++i) EXPECT_EQ(first.rows[14 + i], t[i]) << i;
    EXPECT_EQ(first.rows[24], ">");
    EXPECT_EQ(first.cursorX, 2);
    EXPECT_EQ(first.cursorY, 25);
}

TEST_F(Adventure, EachTypedCommandClicksOncePerCharacterAndOnceForItsLineEnd) {
    run();
    // Clicks up to each long pause belong to the command typed before it.
    EXPECT_EQ(pauses[0].clicksBefore, 0);
    EXPECT_EQ(pauses[1].clicksBefore, 13); // "open mailbox"
    EXPECT_EQ(pauses[2].clicksBefore, 13); // "read leaflet"
    EXPECT_EQ(pauses[3].clicksBefore, 14); // "hello, sailor"
    EXPECT_EQ(pauses[4].clicksBefore, 8);  // "go west"
    EXPECT_EQ(clicksAfter, 13);            // "turbo qx-cat"
}

TEST_F(Adventure, BackAtTheDosPromptTheWholeScreenScrollsWithTheCommand) {
    run();
    // Before the command: the status bar still on top, "C>" on row 25, cursor behind it.
    const Pause& last = pauses.back();
    EXPECT_EQ(last.rows[24], "C>");
    EXPECT_EQ(last.cursorX, 3);
    EXPECT_EQ(last.cursorY, 25);

    // After it: the last 24 rows of the game on rows 1..24, the status bar scrolled away.
    const std::vector<std::string> t = transcript();
    ASSERT_GE(t.size(), 24u);
    for (int y = 1; y <= 24; ++y) EXPECT_EQ(row(y), t[t.size() - 24 + (y - 1)]) << y;
    EXPECT_EQ(row(25), "");
    EXPECT_EQ(row(24), "C>turbo qx-cat");
    EXPECT_EQ(cursorColumn(), 1);
    EXPECT_EQ(cursorRow(), 25);
    const ConsoleWindow w = consoleWindow();
    EXPECT_EQ((std::array<int, 4>{w.x1, w.y1, w.x2, w.y2}), (std::array<int, 4>{1, 1, 80, 25}));
    EXPECT_EQ(textAttribute, 0x07);
    for (int y = 1; y <= 25; ++y) {
        for (int x = 1; x <= 80; ++x) ASSERT_EQ(attr(x, y), 0x07) << x << "," << y;
    }
}

} // namespace
} // namespace qx::test

// SPDX-License-Identifier: MIT
// The mock development environment scene: its pauses and random draws in order, and the
// whole screen at each of its moments.
#include "machine_fixture.h"

#include "textscenes/ide.h"
#include "textscenes/ide_data.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>
#include <vector>

namespace qx::test {
namespace {

using Screen = std::array<uint8_t, textScreenBytes>;

// The show's generator, replayed here to know every pause and counter value in advance.
struct Replay {
    uint32_t seed = 0;
    int draws = 0;
    uint16_t draw(uint16_t n) {
        seed = seed * 134775813u + 1;
        ++draws;
        return uint16_t((uint64_t(seed) * n) >> 32);
    }
};

// What the scene has drawn when it enters a delayMs, and the count it asks for.
struct Moment {
    uint32_t ms = 0;
    Screen text{};
    int cursorX = 0, cursorY = 0;
    bool cursorShown = false;
    uint8_t attribute = 0;
};

// The scene's script as a list of pauses, with the positions of the moments worth a look.
struct Expected {
    std::vector<uint32_t> ms;
    size_t bannerShown = 0, codeLine = 0, atMenu = 0, menuOpen = 0, firstStepDown = 0, dialog = 0,
           nameTyped = 0, secondWindow = 0;
    std::vector<size_t> passes;                  // the pause after each counter pass
    std::vector<std::array<uint16_t, 3>> counts; // free memory, total lines, line number
    Replay random;
};

Expected script(uint32_t seed) {
    Expected e;
    e.random.seed = seed;
    const auto pause = [&](uint32_t ms) {
        e.ms.push_back(ms);
        return e.ms.size() - 1;
    };
    const auto click = [&] { pause(2); };
    e.bannerShown = pause(1500);
    e.codeLine = pause(2500);
    for (int i = 0; i < 71; ++i) pause(e.random.draw(30));
    e.atMenu = pause(400);
    click();
    e.menuOpen = pause(e.random.draw(30));
    e.firstStepDown = pause(e.random.draw(30));
    for (int i = 0; i < 2; ++i) pause(e.random.draw(30));
    pause(400);
    click();
    pause(300);
    e.dialog = pause(1050);
    click();
    pause(70 + e.random.draw(60));
    for (int i = 0; i < 6; ++i) {
        click();
        pause(70 + e.random.draw(60));
    }
    click();
    e.nameTyped = pause(550);
    e.secondWindow = pause(1000);
    click();
    pause(420);
    click();
    for (int i = 0; i < 10; ++i) {
        std::array<uint16_t, 3> c{};
        for (uint16_t& v : c) v = e.random.draw(1000);
        e.counts.push_back(c);
        e.passes.push_back(pause(100));
    }
    return e;
}

// Screen editing for the expected pictures.
void put(Screen& s, int x, int y, std::string_view text, uint8_t attribute) {
    for (char c : text) {
        s[size_t((y - 1) * 160 + (x - 1) * 2)] = uint8_t(c);
        s[size_t((y - 1) * 160 + (x - 1) * 2 + 1)] = attribute;
        ++x;
    }
}
uint8_t& attributeOf(Screen& s, int x, int y) { return s[size_t((y - 1) * 160 + (x - 1) * 2 + 1)]; }
uint8_t attributeOf(const Screen& s, int x, int y) {
    return s[size_t((y - 1) * 160 + (x - 1) * 2 + 1)];
}
void setCell(Screen& s, int x, int y, uint8_t ch, uint8_t attribute) {
    s[size_t((y - 1) * 160 + (x - 1) * 2)] = ch;
    s[size_t((y - 1) * 160 + (x - 1) * 2 + 1)] = attribute;
}

// A stored picture's cells as the environment's design places them: cell (x, y) of the
// picture, both from 1, lies in its stored rows of `cellsPerRow` cells.
struct Stored {
    const uint8_t* bytes;
    int cellsPerRow;
    uint8_t ch(int x, int y) const { return bytes[((y - 1) * cellsPerRow + x - 1) * 2]; }
    uint8_t attribute(int x, int y) const { return bytes[((y - 1) * cellsPerRow + x - 1) * 2 + 1]; }
};
const Stored fileMenu{fileMenuBlock.data(), 25};   // 25 x 21 cells
const Stored openFile{openFileBlock.data(), 51};   // 51 x 20 cells
const Stored compiling{compilingBlock.data(), 50}; // 48 x 11 cells shown of 50 x 11

// The screen with the stored picture's top left w x h cells laid over columns x0.., rows y0...
void overlay(Screen& s, const Stored& picture, int x0, int y0, int w, int h) {
    for (int y = 1; y <= h; ++y) {
        for (int x = 1; x <= w; ++x)
            setCell(s, x0 + x - 1, y0 + y - 1, picture.ch(x, y), picture.attribute(x, y));
    }
}

// Where `text` first appears on the screen, read row by row: {column, row}, or {0, 0}.
std::pair<int, int> findText(const Screen& s, std::string_view text) {
    for (int y = 1; y <= 25; ++y) {
        std::string row;
        for (int x = 1; x <= 80; ++x) row += char(s[size_t((y - 1) * 160 + (x - 1) * 2)]);
        const size_t at = row.find(text);
        if (at != std::string::npos) return {int(at) + 1, y};
    }
    return {0, 0};
}

// A line of text in colours given one hexadecimal digit per character (background black).
void putColoured(Screen& s, int x, int y, std::string_view text, std::string_view colours) {
    ASSERT_EQ(text.size(), colours.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char d = colours[i];
        setCell(s, x + int(i), y, uint8_t(text[i]), uint8_t(d <= '9' ? d - '0' : d - 'A' + 10));
    }
}

// The mouse pointer is drawn by setting a cell's attribute to 6Eh, and moves by XOR-ing 6Eh
// into the cell it leaves and the cell it enters.
constexpr uint8_t pointerDrawn = 0x6E;
constexpr uint8_t pointerToggle = 0x6E;
std::string rowText(const Screen& s, int y, int x1, int x2) {
    std::string t;
    for (int x = x1; x <= x2; ++x) t += char(s[size_t((y - 1) * 160 + (x - 1) * 2)]);
    return t;
}
std::string counter(uint16_t v) {
    std::string t = std::to_string(v);
    return std::string(3 - t.size(), ' ') + t;
}

// Every cell where two screens differ, for a readable failure.
testing::AssertionResult sameScreen(const Screen& got, const Screen& want) {
    std::string diff;
    int count = 0;
    for (int i = 0; i < textScreenBytes; i += 2) {
        if (got[size_t(i)] == want[size_t(i)] && got[size_t(i + 1)] == want[size_t(i + 1)])
            continue;
        if (++count <= 12) {
            char line[96];
            std::snprintf(line, sizeof line, " (%d,%d) got %02X/%02X want %02X/%02X;",
                          i % 160 / 2 + 1, i / 160 + 1, got[size_t(i)], got[size_t(i + 1)],
                          want[size_t(i)], want[size_t(i + 1)]);
            diff += line;
        }
    }
    if (count == 0) return testing::AssertionSuccess();
    return testing::AssertionFailure() << count << " cells differ:" << diff;
}

class IdeScene : public MachineTest {
protected:
    // Runs the scene from the screen the adventure leaves: its last command on row 24, the
    // cursor at the start of row 25.
    void run(uint32_t seed = 0) {
        gotoCell(1, 24);
        writeText("C:\\QX>turbo qx-cat");
        gotoCell(1, 25);
        randomSeed = seed;
        machine->onEvent = [this](const ShowEvent& e) {
            if (e.kind == ShowEvent::Kind::speaker) ++speakerEvents;
            if (e.kind != ShowEvent::Kind::delay) return;
            Moment m;
            m.ms = e.value;
            std::copy_n(textScreen(), textScreenBytes, m.text.begin());
            m.cursorX = cursorColumn();
            m.cursorY = cursorRow();
            m.cursorShown = videoState().cursorFirst <= videoState().cursorLast;
            m.attribute = textAttribute;
            moments.push_back(m);
        };
        before = showTimeNs();
        ideParody();
        machine->onEvent = nullptr;
        want = script(seed);
        ASSERT_EQ(moments.size(), want.ms.size());
    }

    std::vector<Moment> moments;
    Expected want;
    int64_t before = 0;
    int speakerEvents = 0;
};

TEST_F(IdeScene, PausesAndRandomDrawsComeInTheScriptsOrder) {
    run();
    std::vector<uint32_t> got;
    for (const Moment& m : moments) got.push_back(m.ms);
    EXPECT_EQ(got, want.ms);
    EXPECT_EQ(want.random.draws, 112);
    EXPECT_EQ(randomSeed, want.random.seed); // exactly 112 draws, none more
    EXPECT_EQ(speakerEvents, 2 * 12);        // twelve clicks, each on and off
    uint64_t units = 0;
    for (uint32_t ms : want.ms) units += ms;
    EXPECT_EQ(showTimeNs() - before, int64_t(units * 54925400 / 55));
}

TEST_F(IdeScene, BannerScrollsTheAdventureUpAndTheCodeLineIsWrittenInColour) {
    run();
    const Moment& banner = moments[want.bannerShown];
    EXPECT_EQ(rowText(banner.text, 23, 1, 18), "C:\\QX>turbo qx-cat");
    const std::string line = rowText(banner.text, 24, 1, 80);
    EXPECT_EQ(line.find_last_not_of(' '), 69u); // 70 characters
    EXPECT_EQ(rowText(banner.text, 25, 1, 80), std::string(80, ' '));

    // The editor with its last listing line replaced over columns 4-41 by a line of code in
    // the listing's colours (identifiers green, punctuation blue, numbers dark grey), its
    // blanks in blue, and the pointer drawn on the stored pointer picture at (57,19).
    Screen s;
    std::copy(editorScreen.begin(), editorScreen.end(), s.begin());
    putColoured(s, 4, 23, "mem[$B1FF:0069]:=G*sqr(tb);           ",
                "22218888818888111212221221111111111111");
    Screen atStart = s;
    attributeOf(atStart, 57, 19) = pointerDrawn;
    const Moment& code = moments[want.codeLine];
    EXPECT_TRUE(sameScreen(code.text, atStart));
    EXPECT_EQ(code.cursorX, 2);
    EXPECT_EQ(code.cursorY, 3);
    EXPECT_TRUE(code.cursorShown);

    // After the walk: the stored pointer picture is black, the pointer on the i of File,
    // every cell walked over as it was.
    Screen atMenu = s;
    attributeOf(atMenu, 57, 19) = 0x00;
    attributeOf(atMenu, 4, 1) = 0x17 ^ pointerToggle;
    EXPECT_TRUE(sameScreen(moments[want.atMenu].text, atMenu));
}

TEST_F(IdeScene, MenuOpensWithThePointerOnItsTitleAndTheStepDownRestoresIt) {
    run();
    const Moment& open = moments[want.menuOpen];
    EXPECT_EQ(attributeOf(open.text, 4, 1), 0x4E);
    for (int x : {2, 5, 6, 7}) EXPECT_EQ(attributeOf(open.text, x, 1), 0x20) << x;
    EXPECT_FALSE(open.cursorShown);
    // The menu covers columns 1-25 of rows 1-21, its items in their places.
    Screen menu = moments[want.atMenu].text;
    overlay(menu, fileMenu, 1, 1, 25, 21);
    EXPECT_TRUE(sameScreen(open.text, menu));
    EXPECT_EQ(findText(open.text, "Open...        F3"), std::make_pair(4, 4));
    EXPECT_EQ(findText(open.text, "5. P:TULIP.PAS"), std::make_pair(4, 19));

    // One step down: the title's cell back to its highlight, the pointer on the menu's top
    // border (1Fh, white on blue).
    const Moment& down = moments[want.firstStepDown];
    EXPECT_EQ(attributeOf(down.text, 4, 1), 0x20);
    EXPECT_EQ(attributeOf(down.text, 4, 2), 0x1F ^ pointerToggle);
}

TEST_F(IdeScene, DialogReplacesTheMenuWithOnlyThePointerAtOpen) {
    run();
    // The editor as stored, the pointer alone at (5,4) on the item Open... of the closed
    // menu, the dialog over columns 16-66 of rows 4-23; the code line back in row 23 with
    // everything from 0069 on in dark grey like the dialog's shadow; the typed file's name as
    // the first list entry and in the information line.
    Screen s;
    std::copy(editorScreen.begin(), editorScreen.end(), s.begin());
    attributeOf(s, 5, 4) = pointerDrawn;
    overlay(s, openFile, 16, 4, 51, 20);
    putColoured(s, 4, 23, "mem[$B1FF:0069]:=G*sqr(tb);                     ",
                "222188888188888888888888888888888888888888888888");
    put(s, 20, 10, "QX-ENDS.PAS ", 0x2E);
    put(s, 18, 21, "QX-ENDS.PAS ", 0x13);
    const Moment& d = moments[want.dialog];
    EXPECT_TRUE(sameScreen(d.text, s));
    EXPECT_EQ(findText(d.text, " Open a File "), std::make_pair(34, 4));
    EXPECT_EQ(findText(d.text, "QX-ENDS.PAS  11562"), std::make_pair(18, 21));
    EXPECT_EQ(d.cursorX, 20);
    EXPECT_EQ(d.cursorY, 7);
    EXPECT_TRUE(d.cursorShown);
    EXPECT_EQ(d.attribute, 24);

    // The right shadow holds the block's own cells, which are not the editor's.
    int differs = 0;
    for (int y = 4; y <= 23; ++y) {
        for (int x = 65; x <= 66; ++x) {
            const size_t at = size_t((y - 1) * 160 + (x - 1) * 2);
            EXPECT_EQ(d.text[at], openFile.ch(x - 15, y - 3)) << x << "," << y;
            EXPECT_EQ(d.text[at + 1], openFile.attribute(x - 15, y - 3)) << x << "," << y;
            differs += d.text[at + 1] != editorScreen[at + 1] || d.text[at] != editorScreen[at];
        }
    }
    EXPECT_GT(differs, 0);
    // Row 23 right of the rewritten code line: the block's stored blanks.
    EXPECT_EQ(rowText(d.text, 23, 52, 66), std::string(15, ' '));
    for (int x = 52; x <= 66; ++x) EXPECT_EQ(attributeOf(d.text, x, 23), 0x07) << x;
}

TEST_F(IdeScene, NameFieldReadsTheTypedName) {
    run();
    const Moment& n = moments[want.nameTyped];
    EXPECT_EQ(rowText(n.text, 7, 20, 27), "qx-ends ");
    for (int x = 20; x <= 27; ++x) EXPECT_EQ(attributeOf(n.text, x, 7), 0x18) << x;
    EXPECT_EQ(rowText(n.text, 7, 28, 30), rowText(moments[want.dialog].text, 7, 28, 30));
    EXPECT_FALSE(n.cursorShown);
    EXPECT_EQ(n.cursorX, 1); // the typed line's end
    EXPECT_EQ(n.cursorY, 8);
}

TEST_F(IdeScene, SecondWindowGetsItsTitleAndThePointerAgain) {
    run();
    Screen s;
    std::copy(twoWindowScreen.begin(), twoWindowScreen.end(), s.begin());
    put(s, 34, 3, "\xCD QX-ENDS.PAS \xCD", 0x0F);
    attributeOf(s, 57, 19) = 0x00;
    attributeOf(s, 5, 4) = pointerDrawn;
    const Moment& w = moments[want.secondWindow];
    EXPECT_EQ(findText(w.text, "\xCD QX-ENDS.PAS \xCD"), std::make_pair(34, 3));
    EXPECT_TRUE(sameScreen(w.text, s));
    EXPECT_EQ(w.cursorX, 3);
    EXPECT_EQ(w.cursorY, 4);
    EXPECT_TRUE(w.cursorShown);
}

TEST_F(IdeScene, CompilingBoxCastsItsShadowAndItsCountersRun) {
    run();
    // The box over columns 17-64 of rows 8-18, its shadow along row 19 from column 19.
    Screen s = moments[want.secondWindow].text;
    overlay(s, compiling, 17, 8, 48, 11);
    for (int x = 19; x <= 66; ++x) attributeOf(s, x, 19) = 0x08;
    put(s, 33, 10, "QX-ENDS.PAS ", 0x05);
    put(s, 33, 11, "QX-ENDS.PAS ", 0x05);
    bool belowHundred = false;
    for (size_t pass = 0; pass < 10; ++pass) {
        SCOPED_TRACE(testing::Message() << "pass " << pass + 1);
        const auto& c = want.counts[pass];
        put(s, 35, 14, counter(c[0]), 0x05);
        put(s, 58, 14, counter(c[1]), 0x05);
        put(s, 58, 13, counter(c[2]), 0x05);
        const Moment& m = moments[want.passes[pass]];
        EXPECT_TRUE(sameScreen(m.text, s));
        EXPECT_EQ(findText(m.text, " Compiling "), std::make_pair(35, 8));
        EXPECT_EQ(findText(m.text, "Main file: P:QX-ENDS.PAS "), std::make_pair(20, 10));
        EXPECT_EQ(rowText(m.text, 14, 38, 38), "K");
        EXPECT_EQ(rowText(m.text, 14, 61, 61), "0");
        EXPECT_EQ(rowText(m.text, 13, 61, 61), "1");
        for (uint16_t v : c) belowHundred |= v < 100;
    }
    // The shadow row keeps the characters below it.
    EXPECT_EQ(rowText(s, 19, 19, 66), rowText(moments[want.secondWindow].text, 19, 19, 66));
    EXPECT_TRUE(belowHundred) << "the run should show a counter below 100";
    Screen end;
    std::copy_n(textScreen(), textScreenBytes, end.begin());
    EXPECT_TRUE(sameScreen(end, s)); // the box stays with its last values
    EXPECT_EQ(textAttribute, 5);
    EXPECT_EQ(videoState().cursorFirst, 14); // hidden
    EXPECT_EQ(consoleWindow().x1, 1);
    EXPECT_EQ(consoleWindow().y2, 25);
}

} // namespace
} // namespace qx::test

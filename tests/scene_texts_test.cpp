// SPDX-License-Identifier: MIT
// The texts of the text scenes: every row at its length and in its place, so that nothing
// wraps or lands in the wrong column.
#include "textscenes/adventure_texts.h"
#include "textscenes/opening_texts.h"
#include "textscenes/story.h"
#include "textscenes/story_texts.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <iterator>
#include <string>
#include <vector>

namespace qx::test {
namespace {

// Holds the fixed texts of the text scenes against lengths and columns written out by hand; no
// scene is run. Separately named texts go through expectLengths as a table of Sized entries, whole
// arrays through expectRowLengths, and both report a wrong length by name and carry on with the
// next row. Where the place inside a row matters, as in the status bar and the block letters, the
// tests also cut out pieces or collect positions. A changed text therefore needs its numbers here
// changed with it.
struct Sized {
    const char* name;
    std::string_view text;
    size_t length;
};

void expectLengths(const std::vector<Sized>& table) {
    for (const Sized& s : table) EXPECT_EQ(s.text.size(), s.length) << s.name << ": " << s.text;
}

template <size_t N>
void expectRowLengths(const char* name, const std::string_view (&rows)[N],
                      const std::vector<size_t>& lengths) {
    // N is deduced from the array, so a row added or removed without its length fails here, before
    // lengths[i] could run past the end. ASSERT leaves only this helper; the calling test goes on.
    ASSERT_EQ(N, lengths.size()) << name;
    for (size_t i = 0; i < N; ++i)
        EXPECT_EQ(rows[i].size(), lengths[i]) << name << " row " << i + 1;
}

TEST(SceneTexts, OpeningLengths) {
    using namespace openingTexts;
    // Only the sum is checked: a character moved from one text to the other still passes.
    EXPECT_EQ(warningMark.size() + warningFirstRow.size(), 77u);
    for (std::string_view l : warningParagraph) EXPECT_LT(l.size(), 77u) << l;
    for (std::string_view l : warningAfterword) EXPECT_LT(l.size(), 77u) << l;
    EXPECT_EQ(std::size(warningParagraph), 6u);
    EXPECT_EQ(std::size(warningAfterword), 3u);

    ASSERT_EQ(bootRights.size(), 52u);
    // Thirteen leading blanks, so the text itself starts in column 14.
    EXPECT_EQ(bootRights.find_first_not_of(' '), 13u);
    EXPECT_NE(bootRights.find("Microsloth"), std::string_view::npos);
    EXPECT_NE(bootRights.find("1981-1988"), std::string_view::npos);
    EXPECT_EQ(bootDatePrompt.size(), 27u); // the cursor waits in column 28
    EXPECT_EQ(bootTimePrompt.size(), 16u); // and in column 17
}

TEST(SceneTexts, AdventureLengthsAndStatusBar) {
    using namespace adventureTexts;
    expectLengths({
        {"banner line 1", banner[0], 36},
        {"banner line 2", banner[1], 65},
        {"banner line 3", banner[2], 47},
        {"banner line 4", banner[3], 34},
        {"room line 1", room[0], 13},
        {"room line 2", room[1], 77},
        {"room line 3", room[2], 5},
        {"room line 4", room[3], 30},
        {"mailbox answer", mailboxAnswer, 44},
        {"leaflet taken", leafletTaken, 7},
        {"leaflet welcome", leafletWelcome, 17},
        {"leaflet text line 1", leafletText[0], 76},
        {"leaflet text line 2", leafletText[1], 78},
        {"leaflet text line 3", leafletText[2], 13},
        {"sailor answer line 1", sailorAnswer[0], 75},
        {"sailor answer line 2", sailorAnswer[1], 71},
        {"sailor answer line 3", sailorAnswer[2], 73},
        {"sailor answer line 4", sailorAnswer[3], 18},
        {"forest walk line 1", forestWalk[0], 79},
        {"forest walk line 2", forestWalk[1], 11},
        {"death banner", deathBanner, 28},
        {"hollow voice line 1", hollowVoice[0], 71},
        {"hollow voice line 2", hollowVoice[1], 73},
        {"hollow voice line 3", hollowVoice[2], 72},
        {"hollow voice line 4", hollowVoice[3], 60},
    });
    // The quotation opens in the welcome and closes at the end of the leaflet's third line, so the
    // two texts belong together.
    EXPECT_EQ(leafletWelcome.front(), '"');
    EXPECT_EQ(leafletText[2].back(), '"');
    // The 28 characters are 3 blanks, 4 stars, 17 characters between, and 4 stars from index 24.
    EXPECT_EQ(deathBanner.substr(0, 7), "   ****");
    EXPECT_EQ(deathBanner.substr(24), "****");

    // The pieces below cover the whole row without a gap: 1 + 13 + 36 + 8 + 8 + 8 + 6 = 80.
    ASSERT_EQ(statusLine.size(), 80u);
    EXPECT_EQ(statusLine[0], ' ');
    EXPECT_EQ(statusLine.substr(1, 13), roomName);
    EXPECT_EQ(statusLine.substr(14, 36), std::string(36, ' '));
    EXPECT_EQ(statusLine.substr(50, 8), "Score: 0");
    EXPECT_EQ(statusLine.substr(58, 8), std::string(8, ' '));
    EXPECT_EQ(statusLine.substr(66, 8), "Moves: 0");
    EXPECT_EQ(statusLine.substr(74), std::string(6, ' '));
    // A text screen cell takes two bytes, character and attribute. "Moves: 0" fills indexes 66 to
    // 73, so its digit stands in column 74, at byte 73 * 2 = 146.
    EXPECT_EQ(moveCounterOffset, (74 - 1) * 2);
}

TEST(SceneTexts, StoryAndCreditsLengths) {
    using namespace storyTexts;
    // A length of 0 is an empty row that keeps its place in the array. Rows 5 to 8, with 50, 50,
    // 48 and 50, are the block letters checked below.
    expectRowLengths("story", story, {44, 0,  0,  0,  50, 50, 48, 50, 0,  0,  0,
                                      75, 77, 73, 77, 78, 78, 77, 72, 78, 76, 7});
    expectRowLengths("credits", credits,
                     {23, 51, 76, 0, 68, 72, 74, 73, 77, 76, 42, 0, 74, 77, 66, 0, 58});
    EXPECT_EQ(story[0], "At this point, i would have liked the words:");
    EXPECT_EQ(nagLine, "Hit a key, you fucking idiot!");
    EXPECT_EQ(nagLine.size(), 29u);

    // The music credit names the module file.
    std::string music(credits[2]);
    // Lowered first, so the credit may spell the file name in capitals. The unsigned char
    // parameter matters because std::tolower is undefined for negative values other than EOF.
    std::transform(music.begin(), music.end(), music.begin(),
                   [](unsigned char c) { return char(std::tolower(c)); });
    EXPECT_NE(music.find("qx-ends.snd"), std::string::npos);
}

TEST(SceneTexts, BlockLettersAreFullBlocksInTheirColumns) {
    // Columns count from 1, one list for each of the rows 5 to 8. The third list stops at 48,
    // which agrees with that row's length of 48.
    const std::vector<std::vector<int>> columns = {
        {14, 17, 20, 21, 24, 25, 26, 28, 30, 36, 37, 41, 44, 48, 50},
        {14, 17, 20, 22, 25, 28, 30, 36, 38, 40, 42, 44, 46, 48, 50},
        {14, 17, 20, 22, 25, 28, 30, 36, 38, 40, 42, 44, 46, 48},
        {14, 15, 16, 17, 20, 22, 25, 28, 30, 31, 32, 36, 38, 41, 45, 47, 50},
    };
    for (int r = 0; r < 4; ++r) {
        const std::string row = storyRow(5 + r);
        std::vector<int> blocks;
        for (size_t i = 0; i < row.size(); ++i) {
            // 219 is the full block in the PC character set. Where char is signed it reads as -37,
            // so without the cast no block would match.
            if (uint8_t(row[i]) == 219) {
                blocks.push_back(int(i) + 1);
            } else {
                EXPECT_EQ(row[i], ' ') << "row " << 5 + r << " column " << i + 1;
            }
        }
        EXPECT_EQ(blocks, columns[r]) << "row " << 5 + r;
    }
    // The other rows are written as they stand.
    for (int r : {1, 12, 22}) EXPECT_EQ(storyRow(r), storyTexts::story[r - 1]);
}

} // namespace
} // namespace qx::test

// SPDX-License-Identifier: MIT
// The module index: header checks, description and instrument records, the order list and
// the pattern table, and images that end too early.
#include "music_builder.h"
#include "music_rig.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

using test::ModuleBuilder;
using test::note;

// Builds small module images in memory, indexes them and compares the status and byte positions
// found with values worked out from the layout. indexModule gives the caller a ModuleHeader, while
// instrument positions, the order list and the pattern table position land in the global
// radModule, which keeps its contents from one call to the next. The last test plays its modules
// on a MusicRig instead and counts ticks to tell a silent pattern from one that holds a note.
MusicStatus index(const std::vector<uint8_t>& image, ModuleHeader& h) {
    return indexModule(image.data(), uint32_t(image.size()), h);
}

TEST(IndexModule, ChecksSignatureAndVersion) {
    struct Case {
        const char* name;
        std::vector<uint8_t> image;
        MusicStatus expected;
    };
    ModuleBuilder good;
    ModuleBuilder noBlank;
    noBlank.signature = {'R', 'A', 'D', '!'};
    ModuleBuilder v11;
    v11.version = 0x11;
    const std::vector<uint8_t> goodImage = good.build();
    // Sixteen bytes hold the signature and stop just before the version byte at offset 16, so the
    // first check passes and the second one fails.
    const std::vector<uint8_t> headerOnly(goodImage.begin(), goodImage.begin() + 16);
    const Case cases[] = {
        {"valid", goodImage, MusicStatus::plays},
        {"RAD without the blank", noBlank.build(), MusicStatus::notRad},
        {"version 11h", v11.build(), MusicStatus::badVersion},
        {"three bytes", {'R', 'A', 'D'}, MusicStatus::notRad},
        {"no version byte", headerOnly, MusicStatus::badVersion},
        {"empty", {}, MusicStatus::notRad},
    };
    for (const Case& c : cases) {
        ModuleHeader h;
        EXPECT_EQ(index(c.image, h), c.expected) << c.name;
    }
}

TEST(IndexModule, ReadsFlagsDescriptionInstrumentsAndOrderList) {
    ModuleBuilder b;
    b.speed = 17;
    b.slowTimer = true;
    b.withDescription = true;
    b.description = "two\x01lines";
    b.instruments = {{3, test::instrumentWithLevel(0x11)},
                     {40, test::instrumentWithLevel(0x22)},
                     {31, test::instrumentWithLevel(0x33)}};
    b.orders = {2, 0, 0x81};
    b.pattern(2, {{0, {note(0, 1, 1)}}});
    const auto image = b.build();
    ModuleHeader h;
    ASSERT_EQ(index(image, h), MusicStatus::plays);
    EXPECT_EQ(h.initialSpeed, 17);
    EXPECT_TRUE(h.slowTimer);
    // The text is 3 + 1 + 5 = 9 bytes, which puts the first record at 28. A record is 12 bytes, a
    // number and 11 register values, and instrumentPos points past the number, to 29 for
    // instrument 3.
    const uint32_t firstRecord = 18 + 9 + 1; // past the text and its 00h
    EXPECT_EQ(radModule.instrumentPos[3], firstRecord + 1);
    // Instrument 31 is stored third, behind number 40, whose record still takes up its 12 bytes:
    // 28 + 24 + 1 = 53.
    EXPECT_EQ(radModule.instrumentPos[31], firstRecord + 2 * 12 + 1);
    EXPECT_EQ(image[radModule.instrumentPos[31] + 2], 0x33);
    // Two bytes lie between the last record and the orders, the end mark of the records and the
    // order count: 28 + 36 + 2 = 66.
    const uint32_t orderList = firstRecord + 3 * 12 + 2;
    EXPECT_EQ(radModule.orderListPos, orderList);
    EXPECT_EQ(radModule.orderLength, 3);
    EXPECT_EQ(radModule.patternTablePos, orderList + 3);
    EXPECT_EQ(h.firstPatternPos, patternPosition(2));
    EXPECT_EQ(image[h.firstPatternPos], 0x80) << "line 0, the last stored line";
}

TEST(IndexModule, WithoutFlagBit7TheRecordsStartAtByte18) {
    ModuleBuilder b;
    std::vector<uint8_t> image = b.build();
    // Put bytes at 18 that a description would hold: they are read as instrument 5.
    const std::vector<uint8_t> record = {5, 1, 2, 0x2A, 4, 5, 6, 7, 8, 9, 10, 11};
    // The insertion moves the rest of the image by 12 bytes but leaves the pattern offsets stored
    // in it unchanged, so only the instrument and order list positions are checked.
    image.insert(image.begin() + 18, record.begin(), record.end());
    ModuleHeader h;
    ASSERT_EQ(index(image, h), MusicStatus::plays);
    EXPECT_EQ(radModule.instrumentPos[5], 19);
    EXPECT_EQ(radModule.orderListPos, 18 + 12 + 2);
}

TEST(IndexModule, ImagesCutShortEndTheirLists) {
    ModuleBuilder b;
    b.withDescription = true;
    b.description = "abc";
    b.instruments = {{1, test::instrumentWithLevel(0)}, {2, test::instrumentWithLevel(0)}};
    b.orders = {0, 1, 2, 3};
    const auto full = b.build();
    // This is 35, one past the number byte of record 2. The cut at 35 + 5 = 40 keeps 5 of its 11
    // register values, and a partial record must not be indexed.
    const uint32_t secondRecord = 18 + 4 + 12 + 1;
    const uint32_t orderList = 18 + 4 + 24 + 2;
    struct Case {
        const char* name;
        uint32_t size;
        bool instrument2;
        uint16_t orderLength;
    };
    const Case cases[] = {
        {"inside the description", 20, false, 0},
        {"inside the second record", secondRecord + 5, false, 0},
        {"inside the order list", orderList + 2, true, 2},
        {"before the pattern table", orderList + 4, true, 4},
    };
    for (const Case& c : cases) {
        // Indexing does not clear positions left by an earlier image, so without this reset
        // instrument 2 could seem found in a cut that lacks it.
        radModule = RadModule{};
        const std::vector<uint8_t> cut(full.begin(), full.begin() + c.size);
        ModuleHeader h;
        ASSERT_EQ(index(cut, h), MusicStatus::plays) << c.name;
        EXPECT_EQ(radModule.instrumentPos[2] != 0, c.instrument2) << c.name;
        EXPECT_EQ(radModule.orderLength, c.orderLength) << c.name;
        EXPECT_EQ(h.firstPatternPos, 0) << c.name;
    }
}

TEST(IndexModule, PatternsWithoutStoredLinesAndEmptyOrderListsPlaySilence) {
    struct Case {
        const char* name;
        std::vector<uint8_t> orders;
    };
    for (const Case& c : {Case{"pattern table entry 0", {0, 1}}, Case{"no order entries", {}},
                          Case{"first entry a jump", {0x81, 1}}}) {
        test::MusicRig rig;
        ModuleBuilder b;
        b.speed = 1;
        b.orders = c.orders;
        b.pattern(1, {{0, {note(3, 1, 4)}}});
        ASSERT_EQ(rig.start(b.build()), MusicStatus::plays) << c.name;
        rig.tick(64);
        EXPECT_TRUE(rig.writes.empty()) << c.name;
        rig.tick(1);
        EXPECT_EQ(rig.valuesOf(0xB3).empty(), c.orders.empty()) << c.name << ": then pattern 1";
    }
}

} // namespace
} // namespace qx

// SPDX-License-Identifier: MIT
// Code page 437 from Unicode, and the UTF-8 decoding typed text arrives in.
#include "platform/render/cp437.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(Cp437, EveryCharacterThePcTypesComesBackToItsCode) {
    for (int i = 0x20; i < 0xFF; ++i) {
        if (i == 0x7F) continue; // the house is a picture of DEL, not a key
        EXPECT_EQ(unicodeToCp437(cp437ToUnicode[i]), std::optional<uint8_t>(uint8_t(i))) << i;
    }
    EXPECT_FALSE(unicodeToCp437(0x20AC).has_value()); // the euro sign: not on a PC
    EXPECT_FALSE(unicodeToCp437(0x0D).has_value());   // control codes are keys, not text
    EXPECT_FALSE(unicodeToCp437(0xA0).has_value());   // the no-break space
}

TEST(Cp437, Utf8TextToCodes) {
    EXPECT_EQ(utf8ToCp437("a Z}"), (std::vector<uint8_t>{'a', ' ', 'Z', '}'}));
    EXPECT_EQ(utf8ToCp437("\xC3\xA9\xE2\x96\x88"), (std::vector<uint8_t>{0x82, 0xDB})); // é, █
    EXPECT_EQ(utf8ToCp437("x\xF0\x9F\x98\x80y"), (std::vector<uint8_t>{'x', 'y'}));     // an emoji
    // A stray continuation byte, a character cut short by another, one cut short at the end,
    // an invalid lead byte and a code point beyond Unicode are dropped.
    EXPECT_EQ(utf8ToCp437("\x80q\xC3r\xFFs\xF7\xBF\xBF\xBFt\xC3"),
              (std::vector<uint8_t>{'q', 'r', 's', 't'}));
}

TEST(Cp437, DecoderTakesABytesAtATime) {
    Utf8Decoder d;
    EXPECT_EQ(d.feed(0xE2), std::nullopt);
    EXPECT_TRUE(d.midCharacter());
    EXPECT_EQ(d.feed(0x96), std::nullopt);
    EXPECT_EQ(d.feed(0x88), std::optional<char32_t>(0x2588));
    EXPECT_FALSE(d.midCharacter());
    EXPECT_EQ(d.feed(0xC3), std::nullopt);
    EXPECT_EQ(d.feed('a'), std::optional<char32_t>('a')); // cut short: 'a' read afresh
    EXPECT_EQ(decodeUtf8("\xCE\xB2\xF0\x9F\x98\x80"), (std::u32string{0x3B2, 0x1F600}));
}

} // namespace
} // namespace qx

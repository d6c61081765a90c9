// SPDX-License-Identifier: MIT
// The key decoder: terminal bytes in, PC keys out.
#include "platform/terminal/key_decoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using qx::DecodedKey;
using qx::KeyDecoder;

// A key as the test writes it: "c:N" a character code, "x:N" an extended key (scan code),
// "break" the break key.
std::string describe(const DecodedKey& k) {
    if (k.breakKey) return "break";
    if (k.key.code == 0) return "x:" + std::to_string(k.key.scan);
    return "c:" + std::to_string(k.key.code);
}

struct Read {
    std::string bytes;
    int64_t atUs;
};

std::vector<std::string> decode(const std::vector<Read>& reads, int64_t endUs) {
    KeyDecoder d;
    std::vector<DecodedKey> out;
    for (const Read& r : reads)
        d.feed(reinterpret_cast<const uint8_t*>(r.bytes.data()), r.bytes.size(), r.atUs, out);
    d.expire(endUs, out);
    std::vector<std::string> keys;
    for (const DecodedKey& k : out) keys.push_back(describe(k));
    return keys;
}

struct Case {
    const char* name;
    std::string bytes;
    std::vector<std::string> keys;
};

TEST(TerminalKeys, SequencesInOneRead) {
    // Each key's code is the key table's (bios_keys_test); these are the other spellings of
    // the keys and what a read of several keys or of unknown bytes gives.
    const std::vector<Case> cases = {
        {"letters and digits", "aZ}9", {"c:97", "c:90", "c:125", "c:57"}},
        {"home and end, all spellings",
         "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH\x1b[7~\x1b[8~",
         {"x:71", "x:79", "x:71", "x:79", "x:71", "x:71", "x:79"}},
        {"F1 CSI and Linux console", "\x1b[11~\x1b[[A\x1b[[E", {"x:59", "x:59", "x:63"}},
        {"alt+letter then a plain letter", "\x1bxq", {"x:45", "c:113"}},
        {"unknown sequence dropped whole", "\x1b[99~a\x1b[?1;2cb", {"c:97", "c:98"}},
        {"double escape", "\x1b\x1b[A", {"c:27", "x:72"}},
    };
    for (const Case& c : cases) EXPECT_EQ(decode({{c.bytes, 0}}, 0), c.keys) << c.name;
}

TEST(TerminalKeys, EscapeWaitsForTheRestOfASequence) {
    // A lone Escape is Escape only after the timeout.
    EXPECT_TRUE(decode({{"\x1b", 0}}, KeyDecoder::escapeTimeoutUs - 1).empty());
    EXPECT_EQ(decode({{"\x1b", 0}}, KeyDecoder::escapeTimeoutUs), std::vector<std::string>{"c:27"});

    // A sequence split across two reads inside the timeout is one key.
    EXPECT_EQ(decode({{"\x1b", 0}, {"[A", 20'000}}, 100'000), std::vector<std::string>{"x:72"});
    EXPECT_EQ(decode({{"\x1b[1;", 0}, {"5C", 30'000}}, 100'000), std::vector<std::string>{"x:116"});
    EXPECT_EQ(decode({{"\x1bO", 0}, {"P", 10'000}}, 100'000), std::vector<std::string>{"x:59"});

    // The same bytes too far apart: Escape, then ordinary characters.
    EXPECT_EQ(decode({{"\x1b", 0}, {"[A", 200'000}}, 300'000),
              (std::vector<std::string>{"c:27", "c:91", "c:65"}));
    // An unfinished sequence that times out gives its bytes back as keys.
    EXPECT_EQ(decode({{"\x1b[", 0}}, 100'000), (std::vector<std::string>{"c:27", "c:91"}));
}

TEST(TerminalKeys, DeadlineFollowsThePendingEscape) {
    KeyDecoder d;
    std::vector<DecodedKey> out;
    EXPECT_FALSE(d.deadline().has_value());
    const uint8_t e = 0x1B;
    d.feed(&e, 1, 1000, out);
    ASSERT_TRUE(d.deadline().has_value());
    EXPECT_EQ(*d.deadline(), 1000 + KeyDecoder::escapeTimeoutUs);
    d.expire(*d.deadline(), out);
    EXPECT_FALSE(d.deadline().has_value());
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].key.code, 27);
}

TEST(TerminalKeys, Utf8CharactersBecomeTheirCodePage437Codes) {
    // é, £ and ß in code page 437.
    EXPECT_EQ(decode({{"\xc3\xa9\xc2\xa3\xc3\x9f", 0}}, 0),
              (std::vector<std::string>{"c:130", "c:156", "c:225"}));
    // Split across reads, unknown to the code page, or broken: dropped, the rest still read.
    EXPECT_EQ(decode({{"\xc3", 0}, {"\xa9", 1000}}, 0), std::vector<std::string>{"c:130"});
    EXPECT_EQ(decode({{"\xe2\x82\xac"
                       "a",
                       0}},
                     0),
              std::vector<std::string>{"c:97"});
    EXPECT_EQ(decode({{"\xc3"
                       "a\xa9"
                       "b",
                       0}},
                     0),
              (std::vector<std::string>{"c:97", "c:98"}));
}

} // namespace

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

std::vector<std::string> decode(const std::vector<Read>& reads, int64_t endUs,
                                const uint32_t* unicode = nullptr) {
    KeyDecoder d(unicode);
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
    const std::vector<Case> cases = {
        {"letters and digits", "aZ}9", {"c:97", "c:90", "c:125", "c:57"}},
        {"enter", "\r", {"c:13"}},
        {"backspace as DEL", "\x7f", {"c:8"}},
        {"tab", "\t", {"c:9"}},
        {"ctrl+a", "\x01", {"c:1"}},
        {"ctrl+c is break", "\x03", {"break"}},
        {"arrows CSI", "\x1b[A\x1b[B\x1b[C\x1b[D", {"x:72", "x:80", "x:77", "x:75"}},
        {"arrows SS3", "\x1bOA\x1bOD", {"x:72", "x:75"}},
        {"ctrl+arrows", "\x1b[1;5A\x1b[1;5D\x1b[1;5C", {"x:141", "x:115", "x:116"}},
        {"shift+arrow is the arrow", "\x1b[1;2B", {"x:80"}},
        {"editing keys", "\x1b[2~\x1b[3~\x1b[5~\x1b[6~", {"x:82", "x:83", "x:73", "x:81"}},
        {"home and end, all spellings",
         "\x1b[H\x1b[F\x1b[1~\x1b[4~\x1bOH\x1b[7~\x1b[8~",
         {"x:71", "x:79", "x:71", "x:79", "x:71", "x:71", "x:79"}},
        {"F1-F4 SS3", "\x1bOP\x1bOQ\x1bOR\x1bOS", {"x:59", "x:60", "x:61", "x:62"}},
        {"F1 CSI and Linux console", "\x1b[11~\x1b[[A\x1b[[E", {"x:59", "x:59", "x:63"}},
        {"F5-F12",
         "\x1b[15~\x1b[17~\x1b[21~\x1b[23~\x1b[24~",
         {"x:63", "x:64", "x:68", "x:133", "x:134"}},
        {"modified function keys", "\x1b[1;2P\x1b[15;5~\x1b[24;3~", {"x:84", "x:98", "x:140"}},
        {"shift+tab", "\x1b[Z", {"x:15"}},
        {"alt+letter",
         "\x1bx\x1b"
         "1",
         {"x:45", "x:120"}},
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
    uint32_t unicode[256] = {};
    for (int i = 0; i < 128; ++i) unicode[i] = uint32_t(i);
    unicode[0x82] = 0xE9;  // é
    unicode[0x9C] = 0xA3;  // £
    unicode[0xE1] = 0x3B2; // β (the PC's sharp s)
    EXPECT_EQ(decode({{"\xc3\xa9\xc2\xa3\xce\xb2", 0}}, 0, unicode),
              (std::vector<std::string>{"c:130", "c:156", "c:225"}));
    // Split across reads, unknown to the code page, or broken: dropped, the rest still read.
    EXPECT_EQ(decode({{"\xc3", 0}, {"\xa9", 1000}}, 0, unicode), std::vector<std::string>{"c:130"});
    EXPECT_EQ(decode({{"\xe2\x82\xac"
                       "a",
                       0}},
                     0, unicode),
              std::vector<std::string>{"c:97"});
    EXPECT_EQ(decode({{"\xc3"
                       "a\xa9"
                       "b",
                       0}},
                     0, unicode),
              (std::vector<std::string>{"c:97", "c:98"}));
}

} // namespace

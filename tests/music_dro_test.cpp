// SPDX-License-Identifier: MIT
// The DOSBox Raw OPL 2.0 writer, read back by a small decoder written from the format.
#include "music/dro.h"

#include <gtest/gtest.h>

#include <cstring>

namespace qx {
namespace {

// Equality over all three fields lets whole lists of writes be compared in one check.
struct Decoded {
    uint32_t ms;
    uint8_t reg, value;
    bool operator==(const Decoded& o) const {
        return ms == o.ms && reg == o.reg && value == o.value;
    }
};

// Reads n bytes, lowest first, by starting at the highest.
uint32_t le(const std::vector<uint8_t>& b, size_t at, int n) {
    uint32_t v = 0;
    for (int i = n - 1; i >= 0; --i) v = v << 8 | b[at + size_t(i)];
    return v;
}

// Returns the writes with their times; the total length through `lengthMs`.
std::vector<Decoded> decode(const std::vector<uint8_t>& b, uint32_t& lengthMs) {
    EXPECT_EQ(std::memcmp(b.data(), "DBRAWOPL", 8), 0);
    EXPECT_EQ(le(b, 8, 2), 2u);
    EXPECT_EQ(le(b, 10, 2), 0u);
    const uint32_t pairs = le(b, 12, 4);
    lengthMs = le(b, 16, 4);
    EXPECT_EQ(b[20], 0) << "OPL2";
    // The two delay codes and the register map are taken from the header, not assumed, so the data
    // is read by what the stream says of itself.
    const uint8_t shortDelay = b[23], longDelay = b[24], mapLength = b[25];
    EXPECT_LE(mapLength, 128);
    const size_t data = 26 + size_t(mapLength);
    EXPECT_EQ(b.size(), data + 2 * size_t(pairs));
    std::vector<Decoded> out;
    uint32_t t = 0;
    for (uint32_t i = 0; i < pairs; ++i) {
        const uint8_t code = b[data + 2 * i], value = b[data + 2 * i + 1];
        if (code == shortDelay) {
            // A short delay covers 1 to 256 ms; the long one below counts in steps of 256 ms, up
            // to 65536.
            t += value + 1u;
        } else if (code == longDelay) {
            t += (value + 1u) << 8;
        } else {
            EXPECT_LT(code, mapLength);
            // The code is an index into the register map at byte 26, not the register number
            // itself.
            out.push_back({t, b[26 + code], value});
        }
    }
    EXPECT_EQ(t, lengthMs);
    return out;
}

TEST(Dro, RoundTripsWritesAndDelaysOfEverySize) {
    DroStream w;
    // The gaps of 0, 1 and 256 ms and those above 65536 ms make the writer use no delay, one, and
    // several in a row.
    const std::vector<Decoded> in = {{0, 0x20, 1},      {0, 0xB0, 0x31},     {1, 0xA0, 0x6B},
                                     {257, 0x43, 0x3F}, {513, 0x20, 2},      {70000, 0xBD, 0},
                                     {70000, 0xC8, 7},  {200000, 0xF5, 0xFF}};
    // The added 999999 ns must vanish: times are cut to whole milliseconds, not rounded.
    for (const Decoded& d : in) w.write(int64_t(d.ms) * 1000000 + 999999, d.reg, d.value);
    uint32_t length = 0;
    // The end time lies 50 s after the last write, so a closing delay has to be written too.
    EXPECT_EQ(decode(w.bytes(250'000'000'000), length), in);
    EXPECT_EQ(length, 250000u);
}

TEST(Dro, LeavesOutRegistersTheChipDoesNotHave) {
    int exist = 0;
    for (int r = 0; r < 256; ++r) exist += oplRegisterExists(uint8_t(r)) ? 1 : 0;
    EXPECT_EQ(exist, 123) << "5 control, 90 operator, 27 channel registers and BDh";
    for (uint8_t r : {0x26, 0x27, 0x36, 0x3F, 0x56, 0xA9, 0xB9, 0xBC, 0xC9, 0xF6, 0x05}) {
        EXPECT_FALSE(oplRegisterExists(r)) << int(r);
    }
    DroStream w;
    // 214 addresses go in; 90 operator, 27 channel registers and BDh come out.
    for (int reg = 0x20; reg <= 0xF5; ++reg) w.write(0, uint8_t(reg), 0); // the driver's chip reset
    uint32_t length = 0;
    EXPECT_EQ(decode(w.bytes(0), length).size(), 118u) << "123 less the five control registers";
}

} // namespace
} // namespace qx

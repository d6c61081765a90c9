// SPDX-License-Identifier: MIT
// The module text format: what the compiler writes for each kind of source line, how it
// reports mistakes, that the command writes nothing on a mistake, and that dumping and
// compiling again gives back the same bytes.
#include "tools/radtext/radtext.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;
using qx::radtext::compileModule;
using qx::radtext::dumpModule;

// A module laid out the canonical way, written here independently of the compiler so that
// the tests compare the compiler against a second, plain reading of the layout.
struct Module {
    std::string signature = qx::radtext::defaultSignature;
    uint8_t flags = 6; // speed 6, fast timer; bit 7 is set from `description`
    std::optional<std::string> description;
    std::vector<std::pair<uint8_t, std::array<uint8_t, 11>>> instruments;
    Bytes order{0};
    std::map<int, Bytes> patterns; // stored lines of each pattern that has any
};

Bytes layOut(const Module& m) {
    Bytes out(m.signature.begin(), m.signature.end());
    out.push_back(0x10);
    out.push_back(uint8_t(m.flags | (m.description ? 0x80 : 0)));
    if (m.description) {
        out.insert(out.end(), m.description->begin(), m.description->end());
        out.push_back(0);
    }
    for (const auto& [n, r] : m.instruments) {
        out.push_back(n);
        out.insert(out.end(), r.begin(), r.end());
    }
    out.push_back(0);
    out.push_back(uint8_t(m.order.size()));
    out.insert(out.end(), m.order.begin(), m.order.end());
    const size_t table = out.size();
    out.resize(out.size() + 64, 0);
    for (const auto& [p, data] : m.patterns) {
        out[table + 2 * size_t(p)] = uint8_t(out.size());
        out[table + 2 * size_t(p) + 1] = uint8_t(out.size() >> 8);
        out.insert(out.end(), data.begin(), data.end());
    }
    return out;
}

constexpr std::array<uint8_t, 11> bassBytes = {0x21, 0x31, 0x8A, 0x0D, 0xF2, 0xF3,
                                               0x53, 0x74, 0x0A, 0x00, 0x01};

Bytes compileOk(const std::string& src) {
    Bytes out;
    std::string error;
    EXPECT_TRUE(compileModule(src, "t.txt", out, error)) << error << "\n" << src;
    return out;
}

std::string compileError(const std::string& src) {
    Bytes out;
    std::string error;
    EXPECT_FALSE(compileModule(src, "t.txt", out, error)) << src;
    EXPECT_TRUE(out.empty());
    return error;
}

// Instruments 1 and 17 (17 needs bit 4 of the instrument number, kept in the note byte).
const std::string rowPrefix = "speed 6\n"
                              "instrument 01 \"Bass\"\n"
                              "  bytes 21 31 8A 0D F2 F3 53 74 0A 00 01\n"
                              "instrument 17\n"
                              "  bytes 21 31 8A 0D F2 F3 53 74 0A 00 01\n"
                              "order 0\n"
                              "pattern 0\n";

TEST(RadTextCompile, PatternRowsBecomeStoredLines) {
    struct Case {
        const char* rows;
        Bytes stored;
    };
    const Case cases[] = {
        // The cell of the tracker: note C#4 (note 1, octave 4), instrument 1, effect 3, 20.
        {"00 |C#4 01 3 20|", {0x80, 0x80, 0x41, 0x13, 20}},
        // C sits at the top of the octave below; trailing fields may be left out.
        {"05 |... .. . ..|C-4 01|", {0x85, 0x81, 0x3C, 0x10}},
        {"00 |C-8|B-7|C#0|", {0x80, 0x00, 0x7C, 0x00, 0x01, 0x7B, 0x00, 0x82, 0x01, 0x00}},
        // Instrument 17 without a note: bit 4 goes to the note byte's bit 7.
        {"00 |--- 17 C 63|", {0x80, 0x80, 0x80, 0x1C, 63}},
        {"00 |OFF 01|", {0x80, 0x80, 0x0F, 0x10}},
        {"00 |OF3|", {0x80, 0x80, 0x3F, 0x00}},
        // Raw note bits for values that name no note; a three-digit parameter.
        {"00 |$3D -- F 255|", {0x80, 0x80, 0x3D, 0x0F, 0xFF}},
        // A stored entry that does nothing is not the same as an empty cell.
        {"00 |---|", {0x80, 0x80, 0x00, 0x00}},
        {"00 |...|...|...|...|...|...|...|...|--- -- D 00|", {0x80, 0x88, 0x00, 0x0D, 0x00}},
        // Only the last stored line and each line's last entry carry bit 7; empty rows and
        // rows left out are not stored.
        {"00 |C-4|\n10 |...|\n63 |...|...|D-4 -- 1 05|",
         {0x00, 0x80, 0x3C, 0x00, 0xBF, 0x82, 0x42, 0x01, 0x05}},
        // Comments, a missing trailing bar and lower-case hex in an effect.
        {"00 |A-4 01 a 51 ; swell\n", {0x80, 0x80, 0x49, 0x1A, 51}},
    };
    for (const Case& c : cases) {
        Module m;
        m.instruments = {{1, bassBytes}, {17, bassBytes}};
        m.patterns[0] = c.stored;
        EXPECT_EQ(compileOk(rowPrefix + c.rows + "\n"), layOut(m)) << c.rows;
    }
}

TEST(RadTextCompile, HeaderInstrumentsAndOrderList) {
    // Description lines are joined by 0Ah; the flags hold speed, slow timer, description.
    Module m;
    m.flags = 0x40;
    m.description = "first \"line\"\nsecond\x01";
    m.signature = "RAD other text!!";
    EXPECT_EQ(compileOk("signature \"RAD other text!!\"\nspeed 0\ntimer slow\n"
                        "description \"first \\\"line\\\"\"\ndescription \"second\\x01\"\n"
                        "order 0\npattern 0\n"),
              layOut(m));

    Module empty;
    empty.description = "";
    EXPECT_EQ(compileOk("description \"\"\norder 0\npattern 0\n"), layOut(empty));

    // Named fields land in the record bytes in their order: carrier before modulator in
    // each register pair, then C0h, then the carrier's and the modulator's waveform.
    Module named;
    named.instruments = {{5, {0x72, 0x81, 0x00, 0x52, 0xE2, 0xF4, 0x35, 0x68, 0x0B, 0x03, 0x02}}};
    EXPECT_EQ(compileOk("instrument 05 \"Every field\"\n"
                        "  modulator multiple 1 level 18 attack 15 decay 4 sustain 6 release 8 "
                        "waveform 2 ksl 1 tremolo 1\n"
                        "  carrier attack 14 decay 2 sustain 3 release 5 waveform 3 hold 1 ksr 1 "
                        "vibrato 1 multiple 2\n"
                        "  feedback 5  connection add\n"
                        "order 0\npattern 0\n"),
              layOut(named));

    // Instruments keep the order of the source; the order list appends over lines and
    // jumps are bit 7; patterns without stored lines have offset 0, the others follow the
    // table in rising pattern order.
    Module two;
    two.instruments = {{9, bassBytes}, {2, bassBytes}};
    two.order = {3, 1, 0x81};
    two.patterns[1] = {0x80, 0x80, 0x3C, 0x00};
    two.patterns[3] = {0x80, 0x80, 0x3D, 0x00};
    EXPECT_EQ(compileOk("instrument 09\n bytes 21 31 8A 0D F2 F3 53 74 0A 00 01\n"
                        "instrument 02\n bytes 21 31 8a 0d f2 f3 53 74 0a 00 01\n"
                        "order 3 1\norder jump 1\n"
                        "pattern 3\n00 |$3D|\npattern 1\n00 |C-4|\npattern 0\n"),
              layOut(two));
}

TEST(RadTextCompile, MistakesNameFileLineColumnAndWhat) {
    struct Case {
        std::string src;
        const char* where; // "t.txt:LINE:COLUMN: "
        const char* what;
    };
    const std::string pat = "order 0\npattern 0\n";
    const Case cases[] = {
        {pat + "00 |H-4|\n", "t.txt:3:5: ", "bad note 'H-4'"},
        {pat + "00 |E#4|\n", "t.txt:3:5: ", "bad note"},
        {pat + "00 |C-0|\n", "t.txt:3:5: ", "below the lowest note"},
        {pat + "00 |C-4 05|\n", "t.txt:3:9: ", "unknown instrument 5"},
        {pat + "00 |C-4 5x|\n", "t.txt:3:9: ", "an instrument is 01..31"},
        {pat + "00 |...|...|...|...|...|...|...|...|...|C-4|\n", "t.txt:3:41: ", "wrong column"},
        {pat + "00 |C-4 -- A 10 7|\n", "t.txt:3:17: ", "wrong column"},
        {pat + "64 |C-4|\n", "t.txt:3:1: ", "pattern over 64 lines"},
        {pat + "05 |C-4|\n03 |C-4|\n", "t.txt:4:1: ", "rows must rise"},
        {pat + "00 |C-4 -- A|\n", "t.txt:3:12: ", "needs a parameter"},
        {pat + "00 |C-4 -- - 12|\n", "t.txt:3:14: ", "a parameter needs an effect"},
        {pat + "00 |C-4 -- G 12|\n", "t.txt:3:12: ", "an effect is one hex digit"},
        {pat + "00 C-4|\n", "t.txt:3:4: ", "expected '|'"},
        {"pattern 0\n00 |C-4|\n", "t.txt:2:1: ", "missing order list"},
        {"order\npattern 0\n", "t.txt:1:1: ", "the order list is empty"},
        {"order 0 jump 5\npattern 0\n", "t.txt:1:9: ", "jump to order position 5"},
        {"order 0 jump 1\npattern 0\n", "t.txt:1:9: ", "never reach a pattern"},
        {"order jump 0\n", "t.txt:1:7: ", "must begin with a pattern"},
        {"order 0 3\npattern 0\n", "t.txt:1:9: ", "pattern 3 is not defined"},
        {"order 0 32\n", "t.txt:1:9: ", "pattern number 0..31"},
        {"00 |C-4|\n", "t.txt:1:1: ", "outside a pattern"},
        {"tempo 5\n", "t.txt:1:1: ", "unknown statement 'tempo'"},
        {"speed 32\n", "t.txt:1:7: ", "0..31"},
        {"speed 3\nspeed 4\n", "t.txt:2:1: ", "given twice (first on line 1)"},
        {"signature \"RAD short\"\n", "t.txt:1:11: ", "16 bytes"},
        {"signature \"XYZ 456789abcdef\"\n", "t.txt:1:11: ", "must begin with \"RAD \""},
        {"description \"open\n", "t.txt:1:13: ", "not closed"},
        {"description \"a\\qb\"\n", "t.txt:1:15: ", "unknown escape"},
        {"description \"a\\x00\"\n", "t.txt:1:13: ", "00h"},
        {"instrument 01\n bytes 00 00\n", "t.txt:2:11: ", "11 register bytes"},
        {"instrument 01\n bytes 00 00 00 00 00 00 00 00 00 00 0G\n",
         "t.txt:2:38: ", "two hex digits"},
        {"instrument 01\n modulator level 64\n", "t.txt:2:18: ", "level is 0..63"},
        {"instrument 01\n carrier loudness 3\n", "t.txt:2:10: ", "unknown operator field"},
        {"instrument 01\n feedback 8\n", "t.txt:2:11: ", "feedback is 0..7"},
        {"instrument 01\n bytes 00 00 00 00 00 00 00 00 00 00 00\n modulator level 1\n",
         "t.txt:3:2: ", "either as bytes or by fields"},
        {"instrument 01\ninstrument 01\n", "t.txt:2:12: ", "defined twice"},
        {"instrument 32\n", "t.txt:1:12: ", "1..31"},
        {"instrument 01\norder 0\npattern 0\n", "t.txt:1:1: ", "neither bytes nor fields"},
        {"feedback 3\n", "t.txt:1:1: ", "belongs inside an instrument"},
        {"pattern 0\npattern 0\n", "t.txt:2:9: ", "defined twice"},
    };
    for (const Case& c : cases) {
        const std::string error = compileError(c.src);
        EXPECT_EQ(error.rfind(c.where, 0), 0u) << c.src << "\n-> " << error;
        EXPECT_NE(error.find(c.what), std::string::npos) << c.src << "\n-> " << error;
    }
}

TEST(RadTextCompile, DamagedSourceCompilesOrNamesAPlaceInsideTheFile) {
    // Random edits of a valid source: each either compiles or is refused with a position
    // on an existing line; nothing crashes or hangs.
    const std::string base = rowPrefix + "00 |C#4 01 3 20|--- 17 C 63|$3D -- F 255|OFF|\n"
                                         "07 |...|...|...|...|...|...|...|...|--- -- D 00|\n"
                                         "pattern 1\n"
                                         "63 |B-7 01 A 51|\n"
                                         "description \"x\\x41\\\"\"\n";
    const std::string alphabet = " |.-#$\"\\;\n0123456789ABCDEFGOcx";
    std::mt19937 rng(8);
    for (int round = 0; round < 3000; ++round) {
        std::string src = base;
        for (int edits = 1 + int(rng() % 4); edits > 0; --edits) {
            const size_t at = rng() % (src.size() + 1);
            switch (rng() % 3) {
            case 0: src.insert(at, 1, alphabet[rng() % alphabet.size()]); break;
            case 1:
                if (at < src.size()) src.erase(at, 1);
                break;
            default:
                if (at < src.size()) src[at] = alphabet[rng() % alphabet.size()];
                break;
            }
        }
        Bytes out;
        std::string error;
        if (compileModule(src, "t.txt", out, error)) {
            EXPECT_FALSE(out.empty());
            continue;
        }
        EXPECT_TRUE(out.empty());
        int line = 0, column = 0;
        ASSERT_EQ(std::sscanf(error.c_str(), "t.txt:%d:%d: ", &line, &column), 2) << error;
        const int lines = int(std::count(src.begin(), src.end(), '\n')) + 1;
        EXPECT_GE(line, 1) << error;
        EXPECT_LE(line, lines) << error;
        EXPECT_GE(column, 1) << error;
    }
}

TEST(RadTextCompile, RefusesAModuleTooBigForTheShow) {
    // 32 full patterns with an effect in every cell: more than the show's loader reads.
    std::string src = "order 0\n";
    for (int p = 0; p < 32; ++p) {
        src += "pattern " + std::to_string(p) + "\n";
        for (int r = 0; r < 64; ++r) {
            char row[8];
            std::snprintf(row, sizeof row, "%02d |", r);
            src += row;
            for (int ch = 0; ch < 9; ++ch) src += "C-4 -- C 40|";
            src += "\n";
        }
    }
    const std::string error = compileError(src);
    EXPECT_NE(error.find("at most 65528"), std::string::npos) << error;
}

// ---------------------------------------------------------------------------------------
// Round trips.

void expectRoundTrip(const Bytes& module) {
    std::string text, error;
    ASSERT_TRUE(dumpModule(module, text, error)) << error;
    Bytes again;
    ASSERT_TRUE(compileModule(text, "dump.txt", again, error)) << error << "\n" << text;
    ASSERT_EQ(again, module) << text;
    // The text is stable too: dumping the rebuilt module gives the same text.
    std::string text2;
    ASSERT_TRUE(dumpModule(again, text2, error));
    EXPECT_EQ(text2, text);
}

TEST(RadTextRoundTrip, ModulesBuiltFromSourceDumpAndBuildBackToTheSameBytes) {
    expectRoundTrip(compileOk(rowPrefix + "00 |C#4 01 3 20|--- 17 C 63|$3D -- F 255|---|OF3|\n"
                                          "63 |C-8|B-7|C#0|OFF 01|...|...|...|...|--- -- D 00|\n"));
    expectRoundTrip(
        compileOk("signature \"RAD \\\"odd\\\" \\x00\\xFF\\\\...\"\nspeed 0\ntimer slow\n"
                  "description \"\"\ndescription \"two\\x7F\"\ndescription \"\"\n"
                  "instrument 03\n modulator level 63 waveform 3 tremolo 1\n"
                  "instrument 31\n bytes FF FF FF FF FF FF FF FF FF FF FF\n"
                  "order 2 0 jump 3 2 jump 0\n"
                  "pattern 2\n07 |...|...|...|...|...|...|...|...|C-5 31 1 00|\n"
                  "pattern 0\n"));
}

TEST(RadTextRoundTrip, AnyCanonicalModule) {
    std::mt19937 rng(20261222);
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int round = 0; round < 300; ++round) {
        Module m;
        for (int i = 4; i < 16; ++i) m.signature[size_t(i)] = char(pick(0, 255));
        m.flags = uint8_t(pick(0, 31) | (pick(0, 1) ? 0x40 : 0));
        if (pick(0, 1)) {
            std::string d;
            for (int i = pick(0, 40); i > 0; --i) d += char(pick(1, 255));
            m.description = d;
        }
        std::vector<int> numbers;
        for (int n = 1; n <= 31; ++n)
            if (pick(0, 3) == 0) numbers.push_back(n);
        std::shuffle(numbers.begin(), numbers.end(), rng);
        for (int n : numbers) {
            std::array<uint8_t, 11> r{};
            for (uint8_t& b : r) b = uint8_t(pick(0, 3) == 0 ? pick(0, 255) : pick(0, 3));
            m.instruments.emplace_back(uint8_t(n), r);
        }
        // Order list: patterns anywhere, jumps after the first entry to pattern entries.
        const int length = pick(1, 40);
        m.order.assign(size_t(length), 0);
        for (int i = 0; i < length; ++i) m.order[size_t(i)] = uint8_t(pick(0, 31));
        std::vector<bool> jump(size_t(length), false);
        for (int i = 1; i < length; ++i) jump[size_t(i)] = pick(0, 5) == 0;
        for (int i = 1; i < length; ++i) {
            if (!jump[size_t(i)]) continue;
            int target = pick(0, length - 1);
            while (jump[size_t(target)]) target = pick(0, length - 1);
            m.order[size_t(i)] = uint8_t(0x80 | target);
        }
        for (int p = 0; p < 32; ++p) {
            if (pick(0, 2) != 0) continue;
            Bytes data;
            std::vector<int> lines;
            for (int l = 0; l < 64; ++l)
                if (pick(0, 4) == 0) lines.push_back(l);
            if (lines.empty()) lines.push_back(pick(0, 63));
            for (size_t li = 0; li < lines.size(); ++li) {
                data.push_back(uint8_t(lines[li] | (li + 1 == lines.size() ? 0x80 : 0)));
                std::vector<int> channels;
                for (int ch = 0; ch < 9; ++ch)
                    if (pick(0, 2) == 0) channels.push_back(ch);
                if (channels.empty()) channels.push_back(pick(0, 8));
                for (size_t ci = 0; ci < channels.size(); ++ci) {
                    const int instrument = numbers.empty() || pick(0, 2) == 0
                                               ? 0
                                               : numbers[size_t(pick(0, int(numbers.size()) - 1))];
                    const int effect = pick(0, 15);
                    data.push_back(uint8_t(channels[ci] | (ci + 1 == channels.size() ? 0x80 : 0)));
                    data.push_back(uint8_t(pick(0, 127) | ((instrument & 0x10) << 3)));
                    data.push_back(uint8_t(((instrument & 0x0F) << 4) | effect));
                    if (effect != 0) data.push_back(uint8_t(pick(0, 255)));
                }
            }
            m.patterns[p] = data;
        }
        // Patterns that the order list names but that have no stored lines stay at 0.
        expectRoundTrip(layOut(m));
        if (::testing::Test::HasFatalFailure()) return;
    }
}

TEST(RadTextRoundTrip, DumpRefusesWhatACompileCouldNotGiveBack) {
    Module m;
    m.instruments = {{1, bassBytes}};
    m.order = {0, 1};
    m.patterns[0] = {0x80, 0x80, 0x3C, 0x10};
    m.patterns[1] = {0x80, 0x80, 0x3D, 0x00};
    const Bytes good = layOut(m);
    const size_t table = good.size() - 8 - 64;
    std::string text, error;
    ASSERT_TRUE(dumpModule(good, text, error)) << error;

    struct Case {
        const char* what;
        std::function<void(Bytes&)> damage;
    };
    const Case cases[] = {
        {"bytes follow the last pattern", [](Bytes& b) { b.push_back(0); }},
        {"not right after", [&](Bytes& b) { std::swap(b[table], b[table + 2]); }},
        {"not defined", [](Bytes& b) { b[b.size() - 1] = 0x20; }},
        {"does not begin with \"RAD \"", [](Bytes& b) { b[3] = '!'; }},
        {"version", [](Bytes& b) { b[16] = 0x11; }},
        {"flag bit 5", [](Bytes& b) { b[17] |= 0x20; }},
        {"runs past the end", [](Bytes& b) { b[b.size() - 4] = 0x00; }},
        {"order entry names pattern 40", [&](Bytes& b) { b[table - 1] = 40; }},
    };
    for (const Case& c : cases) {
        Bytes bad = good;
        c.damage(bad);
        EXPECT_FALSE(dumpModule(bad, text, error)) << c.what;
        EXPECT_EQ(error.rfind("offset ", 0), 0u) << error;
        EXPECT_NE(error.find(c.what), std::string::npos) << error;
    }
}

} // namespace

// SPDX-License-Identifier: MIT
// Builds small RAD 1.0 modules for the music tests, the fuzzer's seed corpus and the
// benchmark, and (for the tests) a virtual machine with the FM card that records every
// register write.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace qx::test {

// One channel entry.  `note` 1..12, 15 = key off, 0 = none; `instrument` 0..31.
struct Entry {
    uint8_t channel = 0;
    uint8_t note = 0;
    uint8_t octave = 0;
    uint8_t instrument = 0;
    uint8_t effect = 0;
    uint8_t parameter = 0;
};

inline Entry note(uint8_t channel, uint8_t n, uint8_t octave, uint8_t instrument = 0,
                  uint8_t effect = 0, uint8_t parameter = 0) {
    return {channel, n, octave, instrument, effect, parameter};
}
inline Entry effectOnly(uint8_t channel, uint8_t effect, uint8_t parameter) {
    return {channel, 0, 0, 0, effect, parameter};
}

struct Line {
    uint8_t number = 0;
    std::vector<Entry> entries;
};

// The stored lines of a pattern, with the end marks (last entry, last line) set.
inline std::vector<uint8_t> patternBytes(const std::vector<Line>& lines) {
    std::vector<uint8_t> out;
    for (size_t i = 0; i < lines.size(); ++i) {
        out.push_back(uint8_t(lines[i].number | (i + 1 == lines.size() ? 0x80 : 0)));
        const auto& es = lines[i].entries;
        for (size_t j = 0; j < es.size(); ++j) {
            const Entry& e = es[j];
            out.push_back(uint8_t(e.channel | (j + 1 == es.size() ? 0x80 : 0)));
            out.push_back(
                uint8_t((e.note & 0x0F) | ((e.octave & 7) << 4) | ((e.instrument & 0x10) << 3)));
            out.push_back(uint8_t(((e.instrument & 0x0F) << 4) | (e.effect & 0x0F)));
            if (e.effect != 0) out.push_back(e.parameter);
        }
    }
    return out;
}

using Instrument = std::array<uint8_t, 11>;

// A plain instrument: carrier level `level` (byte 2), the rest a soft organ-like tone.
inline Instrument instrumentWithLevel(uint8_t level) {
    return {0x01, 0x01, level, 0x10, 0xF2, 0xF2, 0x54, 0x54, 0x0E, 0x00, 0x00};
}

struct ModuleBuilder {
    uint8_t speed = 6;
    bool slowTimer = false;
    bool withDescription = false;
    std::string description;
    std::vector<std::pair<uint8_t, Instrument>> instruments;
    std::vector<uint8_t> orders{0};
    std::map<int, std::vector<uint8_t>> patterns; // pattern number -> pattern bytes
    std::vector<uint8_t> signature{'R', 'A', 'D', ' '};
    uint8_t version = 0x10;

    ModuleBuilder& pattern(int n, const std::vector<Line>& lines) {
        patterns[n] = patternBytes(lines);
        return *this;
    }

    std::vector<uint8_t> build() const {
        std::vector<uint8_t> out(16, ' ');
        for (size_t i = 0; i < signature.size() && i < 16; ++i) out[i] = signature[i];
        out.push_back(version);
        out.push_back(
            uint8_t((speed & 0x1F) | (slowTimer ? 0x40 : 0) | (withDescription ? 0x80 : 0)));
        if (withDescription) {
            out.insert(out.end(), description.begin(), description.end());
            out.push_back(0);
        }
        for (const auto& [n, r] : instruments) {
            out.push_back(n);
            out.insert(out.end(), r.begin(), r.end());
        }
        out.push_back(0);
        out.push_back(uint8_t(orders.size()));
        out.insert(out.end(), orders.begin(), orders.end());
        const size_t table = out.size();
        out.resize(out.size() + 64, 0);
        for (const auto& [n, bytes] : patterns) {
            const size_t pos = out.size();
            out[table + 2 * size_t(n)] = uint8_t(pos & 0xFF);
            out[table + 2 * size_t(n) + 1] = uint8_t(pos >> 8);
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        return out;
    }
};

// A module of the kind the show plays: four instruments, chords, slides, a break and a
// jump back, so that every effect path runs.
inline std::vector<uint8_t> sampleSong() {
    ModuleBuilder b;
    b.speed = 4;
    b.withDescription = true;
    b.description = "sample";
    b.instruments = {{1, instrumentWithLevel(0x10)},
                     {2, {0x21, 0x31, 0x8A, 0x1A, 0xF1, 0xA2, 0x13, 0x45, 0x06, 0x01, 0x00}},
                     {3, {0x02, 0x11, 0x05, 0x22, 0xD5, 0xF7, 0x24, 0x33, 0x0A, 0x02, 0x01}},
                     {17, instrumentWithLevel(0x20)}};
    std::vector<Line> a, c;
    for (uint8_t l = 0; l < 64; l += 4) {
        a.push_back(
            {l,
             {note(0, uint8_t(1 + l % 12), 3, 1), note(1, uint8_t(1 + (l + 4) % 12), 4, 2, 0xA, 3),
              note(2, 5, 2, 3, 0x1, 2), note(3, 9, 5, 17, 0xC, 40)}});
    }
    c.push_back({0, {note(0, 1, 4, 1), note(4, 12, 3, 2, 0x3, 8)}});
    c.push_back({8, {note(4, 3, 4, 0, 0x3, 0), effectOnly(5, 0x2, 5)}});
    c.push_back({16, {note(6, 15, 0, 3), note(7, 7, 6, 2, 0x5, 62)}});
    c.push_back({32, {effectOnly(8, 0xF, 3), effectOnly(0, 0xD, 4)}});
    b.pattern(0, a).pattern(1, c);
    b.orders = {0, 1, 0x80};
    return b.build();
}

} // namespace qx::test

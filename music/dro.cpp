// SPDX-License-Identifier: MIT
// DOSBox Raw OPL 2.0: header, register code table, then (code, value) pairs where two codes
// stand for delays of value + 1 and (value + 1) x 256 milliseconds.
#include "music/dro.h"

#include <array>
#include <cstdio>

namespace qx {

// Collects timed OPL register writes and encodes them as a DRO byte stream. `write` drops
// registers this test rejects and stamps the rest in whole milliseconds; `bytes` then assigns
// codes and inserts delays, and `save` puts the result on disk.
bool oplRegisterExists(uint8_t reg) {
    switch (reg) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x08:
    case 0xBD: return true;
    default: break;
    }
    const uint8_t group = reg & 0xE0;
    const uint8_t low = reg & 0x1F;
    // Each block of eight offsets uses its first six: 55h (low 15h, low & 7 = 5) passes, 46h (low
    // & 7 = 6) doesn't.
    if (group == 0x20 || group == 0x40 || group == 0x60 || group == 0x80 || group == 0xE0) {
        // Operator registers: offsets 0-5, 8-13 and 16-21 of each group.
        return low <= 0x15 && (low & 7) <= 5;
    }
    // The mask drops bit 4, so one test covers both rows; BDh was already accepted above.
    if (group == 0xA0) return (reg & 0x0F) <= 8; // A0h-A8h, B0h-B8h
    if (group == 0xC0) return low <= 8;          // C0h-C8h
    return false;
}

void DroStream::write(int64_t timeNs, uint8_t reg, uint8_t value) {
    if (!oplRegisterExists(reg)) return;
    uint32_t ms = timeNs <= 0 ? 0 : uint32_t(timeNs / 1000000);
    // Stamps never decrease, because `bytes` can only move time forward; an earlier time takes the
    // previous write's stamp.
    if (ms < lastMs_) ms = lastMs_;
    lastMs_ = ms;
    writes_.push_back({ms, reg, value});
}

std::vector<uint8_t> DroStream::bytes(int64_t endNs) const {
    // Codes in order of first use.
    std::array<int, 256> codeOf{};
    codeOf.fill(-1);
    std::vector<uint8_t> codemap;
    for (const Write& w : writes_) {
        if (codeOf[w.reg] < 0) {
            codeOf[w.reg] = int(codemap.size());
            codemap.push_back(w.reg);
        }
    }
    // The delay codes follow the register codes. `write` accepts 123 different registers, so both
    // still fit in a byte.
    const uint8_t shortDelay = uint8_t(codemap.size());
    const uint8_t longDelay = uint8_t(codemap.size() + 1);

    std::vector<uint8_t> pairs;
    uint32_t now = 0;
    auto delayTo = [&](uint32_t ms) {
        while (ms > now) {
            const uint32_t d = ms - now;
            if (d >= 256) {
                // The value byte holds chunks - 1, hence at most 256 chunks a pair. A 1000 ms gap
                // becomes a long delay with value 2 (768 ms), then a short one with value 231 (232
                // ms).
                const uint32_t chunks = d / 256 > 256 ? 256 : d / 256;
                pairs.push_back(longDelay);
                pairs.push_back(uint8_t(chunks - 1));
                now += chunks * 256;
            } else {
                pairs.push_back(shortDelay);
                pairs.push_back(uint8_t(d - 1));
                now += d;
            }
        }
    };
    for (const Write& w : writes_) {
        delayTo(w.ms);
        pairs.push_back(uint8_t(codeOf[w.reg]));
        pairs.push_back(w.value);
    }
    const uint32_t endMs = endNs <= 0 ? 0 : uint32_t(endNs / 1000000);
    // An end before the last write adds no delay and cuts nothing off.
    delayTo(endMs > now ? endMs : now);

    std::vector<uint8_t> out;
    auto put = [&out](uint32_t v, int n) {
        for (int i = 0; i < n; ++i) out.push_back(uint8_t(v >> (8 * i)));
    };
    for (char c : std::string("DBRAWOPL")) out.push_back(uint8_t(c));
    put(2, 2); // version 2.0
    put(0, 2);
    put(uint32_t(pairs.size() / 2), 4);
    put(now, 4);      // length in milliseconds
    out.push_back(0); // hardware: one OPL2
    out.push_back(0); // format: interleaved pairs
    out.push_back(0); // no compression
    out.push_back(shortDelay);
    out.push_back(longDelay);
    out.push_back(uint8_t(codemap.size()));
    out.insert(out.end(), codemap.begin(), codemap.end());
    out.insert(out.end(), pairs.begin(), pairs.end());
    return out;
}

bool DroStream::save(const std::string& path, int64_t endNs) const {
    const std::vector<uint8_t> b = bytes(endNs);
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    // The file is closed even after a short write, and a failed close also returns false, since
    // buffered data may only reach the disk then.
    const bool wrote = std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && wrote;
}

} // namespace qx

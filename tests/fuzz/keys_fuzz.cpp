// SPDX-License-Identifier: MIT
// libFuzzer target: any byte string as what a terminal sends, decoded into keys.  The
// first byte chooses where the rest is split into reads; decoding it split, in one read,
// or byte by byte (all at one instant) must give the same keys, and once the Escape
// timeout has passed nothing may stay pending.
#include "platform/terminal/key_decoder.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

bool sameKeys(const std::vector<qx::DecodedKey>& a, const std::vector<qx::DecodedKey>& b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].breakKey != b[i].breakKey || a[i].key.code != b[i].key.code ||
            a[i].key.scan != b[i].key.scan)
            return false;
    return true;
}

// Decodes `bytes` in reads of `chunk` bytes at instant `nowUs`, then lets the time out pass.
std::vector<qx::DecodedKey> decode(const uint8_t* bytes, size_t size, size_t chunk) {
    qx::KeyDecoder decoder;
    std::vector<qx::DecodedKey> keys;
    constexpr int64_t nowUs = 1'000'000;
    for (size_t at = 0; at < size; at += chunk)
        decoder.feed(bytes + at, at + chunk <= size ? chunk : size - at, nowUs, keys);
    const int64_t later = nowUs + qx::KeyDecoder::escapeTimeoutUs;
    if (auto d = decoder.deadline(); d && *d > later) __builtin_trap();
    decoder.expire(later, keys);
    if (decoder.deadline()) __builtin_trap();
    return keys;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const size_t chunk = 1 + data[0] % 16;
    const uint8_t* bytes = data + 1;
    const size_t n = size - 1;
    const auto whole = decode(bytes, n, n == 0 ? 1 : n);
    if (!sameKeys(whole, decode(bytes, n, chunk)) || !sameKeys(whole, decode(bytes, n, 1)))
        __builtin_trap();
    return 0;
}

// SPDX-License-Identifier: MIT
#include "vgascenes/real48.h"

#include <utility>

namespace qx {
namespace {

__extension__ typedef unsigned __int128 Wide;

constexpr int significandBits = 40;

int bitLength(Wide v) {
    int n = 0;
    while (v != 0) {
        v >>= 1;
        ++n;
    }
    return n;
}

// value x 2^exponent, exact, rounded to 40 bits (ties away from zero).  Any bits of the
// true value below `value` are smaller than one unit of it, so they never decide a rounding:
// the dropped part is at least half a unit exactly when its integer bits say so.
Real48 normalize(bool negative, Wide value, int exponent) {
    Real48 r;
    if (value == 0) return r;
    const int length = bitLength(value);
    if (length > significandBits) {
        const int shift = length - significandBits;
        Wide kept = value >> shift;
        const Wide dropped = value & ((Wide{1} << shift) - 1);
        if (dropped >= (Wide{1} << (shift - 1))) ++kept;
        exponent += shift;
        if (kept == (Wide{1} << significandBits)) {
            kept >>= 1;
            ++exponent;
        }
        value = kept;
    } else {
        const int shift = significandBits - length;
        value <<= shift;
        exponent -= shift;
    }
    r.negative = negative;
    r.significand = static_cast<uint64_t>(value);
    r.exponent = exponent;
    return r;
}

Real48 negate(Real48 v) {
    if (!v.isZero()) v.negative = !v.negative;
    return v;
}

} // namespace

Real48 Real48::fromInt(int32_t v) {
    const bool negative = v < 0;
    const uint64_t magnitude = negative
                                   ? uint64_t{0} - static_cast<uint64_t>(static_cast<int64_t>(v))
                                   : static_cast<uint64_t>(v);
    return normalize(negative, magnitude, 0);
}

Real48 operator+(Real48 a, Real48 b) {
    if (a.isZero()) return b;
    if (b.isZero()) return a;
    if (a.exponent < b.exponent) std::swap(a, b); // now |a| > |b| or equal exponents
    const int gap = a.exponent - b.exponent;
    // b is then below a quarter of a's last unit: rounding gives a back unchanged.
    if (gap > 60) return a;
    const Wide big = Wide{a.significand} << gap;
    const Wide small = b.significand;
    if (a.negative == b.negative) return normalize(a.negative, big + small, b.exponent);
    if (big >= small) return normalize(a.negative, big - small, b.exponent);
    return normalize(b.negative, small - big, b.exponent);
}

Real48 operator-(Real48 a, Real48 b) { return a + negate(b); }

Real48 operator*(Real48 a, Real48 b) {
    if (a.isZero() || b.isZero()) return Real48{};
    return normalize(a.negative != b.negative, Wide{a.significand} * b.significand,
                     a.exponent + b.exponent);
}

Real48 operator/(Real48 a, Real48 b) {
    if (a.isZero()) return Real48{};
    // A 64-bit head start gives a quotient of 64 or 65 bits, far more than the 40 kept.
    const Wide quotient = (Wide{a.significand} << 64) / b.significand;
    return normalize(a.negative != b.negative, quotient, a.exponent - 64 - b.exponent);
}

int64_t roundToInteger(Real48 v) {
    if (v.isZero()) return 0;
    int64_t magnitude = 0;
    if (v.exponent >= 0) {
        magnitude = static_cast<int64_t>(v.significand << v.exponent);
    } else if (v.exponent > -64) {
        const int shift = -v.exponent;
        const uint64_t whole = v.significand >> shift;
        const uint64_t fraction = v.significand & ((uint64_t{1} << shift) - 1);
        magnitude =
            static_cast<int64_t>(whole + (fraction >= (uint64_t{1} << (shift - 1)) ? 1 : 0));
    }
    return v.negative ? -magnitude : magnitude;
}

} // namespace qx

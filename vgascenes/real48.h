// SPDX-License-Identifier: MIT
// The 6-byte real of the show's original compiler, for the one place that computes with
// reals: the ramp line's slope and intercept.  A value is a sign, an 8-bit exponent and a
// 40-bit significand; every sum, difference, product and quotient is rounded to 40
// significant bits, to nearest, ties away from zero.  Converting a 16-bit integer is exact.
//
// Values are held here as significand x 2^exponent with the significand in [2^39, 2^40)
// (0 for zero).  Lines with 16-bit end points keep every value far inside the 8-bit
// exponent's range, so no overflow or underflow handling is needed.
#pragma once

#include <cstdint>

namespace qx {

struct Real48 {
    bool negative = false;
    uint64_t significand = 0;
    int exponent = 0;

    static Real48 fromInt(int32_t v);
    bool isZero() const { return significand == 0; }
};

Real48 operator+(Real48 a, Real48 b);
Real48 operator-(Real48 a, Real48 b);
Real48 operator*(Real48 a, Real48 b);
Real48 operator/(Real48 a, Real48 b); // b must not be zero

// The nearest integer, halves away from zero (2.5 gives 3, -2.5 gives -3).
int64_t roundToInteger(Real48 v);

} // namespace qx

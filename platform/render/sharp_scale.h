// Sharp scaling: the picture is first enlarged by a whole factor on each axis (each pixel
// repeated), then filtered linearly to the size wanted.  Pixels stay crisp and evenly
// sized at any window size; only the edges between them are blended.  The whole factor is
// the nearest to the final scale (at least 1), so the linear step changes the size little.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qx {

struct ScaleTap {
    uint16_t a;      // source pixel on the left (above)
    uint16_t b;      // source pixel on the right (below)
    uint16_t weight; // of b, in 256ths
};

// The taps of one axis: source length `from`, destination length `to`.
std::vector<ScaleTap> sharpTaps(int from, int to);

class SharpScaler {
public:
    void setup(int srcWidth, int srcHeight, int dstWidth, int dstHeight);
    int srcWidth() const { return srcW_; }
    int srcHeight() const { return srcH_; }
    int dstWidth() const { return dstW_; }
    int dstHeight() const { return dstH_; }

    // The destination rows [first, end) that depend on source rows [srcFirst, srcEnd).
    void affectedRows(int srcFirst, int srcEnd, int& first, int& end) const;

    // Scales destination rows [first, end) of an RGB24 source; `store(x, y, r, g, b)`
    // writes one destination pixel.
    template <typename Store>
    void scaleRows(const uint8_t* rgb, int first, int end, Store&& store) const {
        const size_t stride = size_t(srcW_) * 3;
        for (int y = first; y < end; ++y) {
            const ScaleTap ty = rows_[size_t(y)];
            const uint8_t* ra = rgb + size_t(ty.a) * stride;
            const uint8_t* rb = rgb + size_t(ty.b) * stride;
            const unsigned wy = ty.weight;
            for (int x = 0; x < dstW_; ++x) {
                const ScaleTap tx = columns_[size_t(x)];
                const unsigned wx = tx.weight;
                const uint8_t* p00 = ra + size_t(tx.a) * 3;
                const uint8_t* p01 = ra + size_t(tx.b) * 3;
                const uint8_t* p10 = rb + size_t(tx.a) * 3;
                const uint8_t* p11 = rb + size_t(tx.b) * 3;
                uint8_t c[3];
                for (int k = 0; k < 3; ++k) {
                    const unsigned top = p00[k] * (256 - wx) + p01[k] * wx;
                    const unsigned bottom = p10[k] * (256 - wx) + p11[k] * wx;
                    c[k] = uint8_t((top * (256 - wy) + bottom * wy + 32768) >> 16);
                }
                store(x, y, c[0], c[1], c[2]);
            }
        }
    }

private:
    int srcW_ = 0, srcH_ = 0, dstW_ = 0, dstH_ = 0;
    std::vector<ScaleTap> columns_, rows_;
};

// The largest rectangle of aspect 4:3 that fits a width x height area, centred.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};
Rect fitFourByThree(int width, int height);

} // namespace qx

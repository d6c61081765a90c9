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

    // The destination rows [first, end) that depend on source rows [srcFirst, srcEnd),
    // and the same for columns.
    void affectedRows(int srcFirst, int srcEnd, int& first, int& end) const {
        affected(rows_, srcFirst, srcEnd, first, end);
    }
    void affectedColumns(int srcFirst, int srcEnd, int& first, int& end) const {
        affected(columns_, srcFirst, srcEnd, first, end);
    }

    // Scales destination rows [first, end) of an RGB24 source; `store(x, y, r, g, b)`
    // writes one destination pixel.
    template <typename Store>
    void scaleRows(const uint8_t* rgb, int first, int end, Store&& store) const {
        scaleRect(rgb, 0, dstW_, first, end, store);
    }

    // Scales destination columns [x0, x1) of rows [y0, y1): each row is first blended
    // vertically from its two source rows (where it lies between them), then horizontally.
    template <typename Store>
    void scaleRect(const uint8_t* rgb, int x0, int x1, int y0, int y1, Store&& store) const {
        if (x1 <= x0 || y1 <= y0) return;
        const size_t stride = size_t(srcW_) * 3;
        const size_t from = size_t(columns_[size_t(x0)].a) * 3;
        const size_t to = size_t(columns_[size_t(x1 - 1)].b) * 3 + 3;
        blended_.resize(stride);
        for (int y = y0; y < y1; ++y) {
            const ScaleTap ty = rows_[size_t(y)];
            const uint8_t* row = rgb + size_t(ty.a) * stride;
            if (ty.weight != 0 && ty.a != ty.b) {
                const uint8_t* below = rgb + size_t(ty.b) * stride;
                const unsigned w = ty.weight;
                for (size_t i = from; i < to; ++i)
                    blended_[i] = uint8_t((row[i] * (256 - w) + below[i] * w + 128) >> 8);
                row = blended_.data();
            }
            for (int x = x0; x < x1; ++x) {
                const ScaleTap tx = columns_[size_t(x)];
                const uint8_t* p = row + size_t(tx.a) * 3;
                if (tx.weight == 0 || tx.a == tx.b) {
                    store(x, y, p[0], p[1], p[2]);
                    continue;
                }
                const uint8_t* q = row + size_t(tx.b) * 3;
                const unsigned w = tx.weight;
                store(x, y, uint8_t((p[0] * (256 - w) + q[0] * w + 128) >> 8),
                      uint8_t((p[1] * (256 - w) + q[1] * w + 128) >> 8),
                      uint8_t((p[2] * (256 - w) + q[2] * w + 128) >> 8));
            }
        }
    }

private:
    static void affected(const std::vector<ScaleTap>& taps, int srcFirst, int srcEnd, int& first,
                         int& end);
    int srcW_ = 0, srcH_ = 0, dstW_ = 0, dstH_ = 0;
    std::vector<ScaleTap> columns_, rows_;
    mutable std::vector<uint8_t> blended_; // one vertically blended source row
};

// The largest rectangle of aspect 4:3 that fits a width x height area, centred.
struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
};
Rect fitFourByThree(int width, int height);

} // namespace qx

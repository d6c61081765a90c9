// SPDX-License-Identifier: MIT
// Sharp scaling: the picture is first enlarged by a whole factor on each axis (each pixel
// repeated), then filtered linearly to the size wanted.  Pixels stay crisp and evenly
// sized at any window size; only the edges between them are blended.  The whole factor is
// the nearest to the final scale (at least 1), so the linear step changes the size little.
//
// Two other looks share the machinery: `pixel` takes the nearest source pixel (no blend at
// all), and `crt` is the sharp scaling with every destination row darkened by how far it
// lies from the middle of its source row, a scan-line look that costs one multiply a pixel.
#pragma once

#include "platform/render/rect.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace qx {

struct ScaleTap {
    uint16_t a;      // source pixel on the left (above)
    uint16_t b;      // source pixel on the right (below)
    uint16_t weight; // of b, in 256ths
};

enum class ScaleStyle { sharp, pixel, crt };

// The taps of one axis: source length `from`, destination length `to`.
std::vector<ScaleTap> sharpTaps(int from, int to);
// The same with the nearest source pixel for each destination pixel.
std::vector<ScaleTap> nearestTaps(int from, int to);
// The brightness of each destination row for the scan-line look, in 256ths: full in the
// middle of a source row, darker towards its edges; all full where the rows are too thin
// for lines to show (under 1.5 destination rows a source row).
std::vector<uint16_t> scanLineShades(int from, int to);

class SharpScaler {
public:
    void setup(int srcWidth, int srcHeight, int dstWidth, int dstHeight,
               ScaleStyle style = ScaleStyle::sharp);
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
            const unsigned shade = shades_.empty() ? 256 : shades_[size_t(y)];
            if (shade == 256) {
                scaleRow(row, x0, x1, y, store);
            } else {
                scaleRow(row, x0, x1, y, [&](int x, int yy, uint8_t r, uint8_t g, uint8_t b) {
                    store(x, yy, uint8_t((r * shade) >> 8), uint8_t((g * shade) >> 8),
                          uint8_t((b * shade) >> 8));
                });
            }
        }
    }

private:
    template <typename Store>
    void scaleRow(const uint8_t* row, int x0, int x1, int y, Store&& store) const {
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
    static void affected(const std::vector<ScaleTap>& taps, int srcFirst, int srcEnd, int& first,
                         int& end);
    int srcW_ = 0, srcH_ = 0, dstW_ = 0, dstH_ = 0;
    ScaleStyle style_ = ScaleStyle::sharp;
    std::vector<ScaleTap> columns_, rows_;
    std::vector<uint16_t> shades_;         // per destination row; empty: all full
    mutable std::vector<uint8_t> blended_; // one vertically blended source row
};

// The largest rectangle of aspect 4:3 that fits a width x height area, centred.
Rect fitFourByThree(int width, int height);
// For the `pixel` look: the picture (srcWidth x srcHeight, shown at 4:3) as high as the
// largest whole multiple of its rows that fits with its 4:3 width, centred; where not even
// one fits, fitFourByThree.
Rect fitWholeMultiple(int srcWidth, int srcHeight, int width, int height);
// Where `style` puts a srcWidth x srcHeight picture in a width x height area.
Rect pictureRect(ScaleStyle style, int srcWidth, int srcHeight, int width, int height);

} // namespace qx

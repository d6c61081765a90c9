// SPDX-License-Identifier: MIT
#include "platform/record/frame_shaper.h"

#include <cstring>

namespace qx {

// One destination row, as SharpScaler::scaleRect computes it: blended vertically from its
// two source rows first, then horizontally, each step rounded.
void FrameShaper::scaleRow(const uint8_t* src, int y, uint8_t* out) {
    // The stride comes from last_, not from src, so shape() must store the picture in last_ before
    // it calls this.
    const size_t stride = size_t(last_.width) * 3;
    const ScaleTap ty = rows_[size_t(y)];
    const uint8_t* row = src + size_t(ty.a) * stride;
    if (ty.weight != 0 && ty.a != ty.b) {
        const uint8_t* below = src + size_t(ty.b) * stride;
        const unsigned w = ty.weight;
        blended_.resize(stride);
        // Weights are out of 256 and the added 128 rounds: 100 above 200 at weight 64 gives (19200
        // + 12800 + 128) >> 8 = 125.
        for (size_t i = 0; i < stride; ++i)
            blended_[i] = uint8_t((row[i] * (256 - w) + below[i] * w + 128) >> 8);
        row = blended_.data();
    }
    for (int x = 0; x < width_; ++x, out += 3) {
        const ScaleTap tx = columns_[size_t(x)];
        const uint8_t* p = row + size_t(tx.a) * 3;
        if (tx.weight == 0 || tx.a == tx.b) {
            out[0] = p[0];
            out[1] = p[1];
            out[2] = p[2];
            continue;
        }
        const uint8_t* q = row + size_t(tx.b) * 3;
        const unsigned w = tx.weight;
        out[0] = uint8_t((p[0] * (256 - w) + q[0] * w + 128) >> 8);
        out[1] = uint8_t((p[1] * (256 - w) + q[1] * w + 128) >> 8);
        out[2] = uint8_t((p[2] * (256 - w) + q[2] * w + 128) >> 8);
    }
}

void FrameShaper::shape(const RgbImage& picture, RgbImage& frame) {
    // A picture already at the output size bypasses last_ and out_. The two still belong together,
    // so a later picture that needs scaling is compared correctly.
    if (picture.width == width_ && picture.height == height_) {
        frame = picture;
        return;
    }
    const size_t srcStride = size_t(picture.width) * 3, dstStride = size_t(width_) * 3;
    int firstChanged = 0, endChanged = picture.height;
    if (last_.width == picture.width && last_.height == picture.height) {
        // The source rows that changed since the picture before.
        while (firstChanged < endChanged &&
               std::memcmp(&picture.rgb[size_t(firstChanged) * srcStride],
                           &last_.rgb[size_t(firstChanged) * srcStride], srcStride) == 0)
            ++firstChanged;
        // Stopping at firstChanged leaves an empty range for an identical picture, and out_ is
        // then delivered as it stands.
        while (endChanged > firstChanged &&
               std::memcmp(&picture.rgb[size_t(endChanged - 1) * srcStride],
                           &last_.rgb[size_t(endChanged - 1) * srcStride], srcStride) == 0)
            --endChanged;
    } else {
        // A new source size makes both tap tables and out_ stale. The changed range still spans
        // the whole picture here, so every row is drawn.
        columns_ = sharpTaps(picture.width, width_);
        rows_ = sharpTaps(picture.height, height_);
        out_.width = width_;
        out_.height = height_;
        out_.rgb.assign(dstStride * size_t(height_), 0);
    }
    last_ = picture;
    for (int y = 0; y < height_; ++y) {
        const ScaleTap t = rows_[size_t(y)];
        // With weight 0 row b adds nothing, so a change there is ignored. If only source row 11
        // changed, taps 10 and 11 at weight 128 are redrawn, but at weight 0 they are skipped.
        const int hi = t.weight != 0 ? int(t.b) : int(t.a);
        if (hi < firstChanged || int(t.a) >= endChanged) continue;
        uint8_t* out = &out_.rgb[size_t(y) * dstStride];
        const ScaleTap before = y > 0 ? rows_[size_t(y - 1)] : ScaleTap{0xFFFF, 0xFFFF, 0};
        if (before.a == t.a && before.b == t.b && before.weight == t.weight) {
            std::memcpy(out, out - dstStride, dstStride); // a repeated row
        } else {
            scaleRow(picture.rgb.data(), y, out);
        }
    }
    frame = out_;
}

} // namespace qx

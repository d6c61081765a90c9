#include "platform/render/sharp_scale.h"

#include <algorithm>

namespace qx {

std::vector<ScaleTap> sharpTaps(int from, int to) {
    std::vector<ScaleTap> taps(size_t(std::max(to, 0)));
    if (from <= 0 || to <= 0) return taps;
    const int factor = std::max(1, (2 * to + from) / (2 * from)); // nearest whole factor
    const int64_t big = int64_t(from) * factor;                   // the enlarged length
    for (int i = 0; i < to; ++i) {
        // Centre of destination pixel i in enlarged pixels, in 256ths:
        // ((i + 0.5) * big / to - 0.5) * 256.
        int64_t pos = (int64_t(2 * i + 1) * big * 128) / to - 128;
        pos = std::clamp<int64_t>(pos, 0, (big - 1) * 256);
        const int64_t left = pos >> 8;
        const int64_t right = std::min(left + 1, big - 1);
        taps[size_t(i)] = {uint16_t(left / factor), uint16_t(right / factor), uint16_t(pos & 255)};
    }
    return taps;
}

void SharpScaler::setup(int srcWidth, int srcHeight, int dstWidth, int dstHeight) {
    if (srcWidth == srcW_ && srcHeight == srcH_ && dstWidth == dstW_ && dstHeight == dstH_) return;
    srcW_ = srcWidth;
    srcH_ = srcHeight;
    dstW_ = dstWidth;
    dstH_ = dstHeight;
    columns_ = sharpTaps(srcWidth, dstWidth);
    rows_ = sharpTaps(srcHeight, dstHeight);
}

void SharpScaler::affected(const std::vector<ScaleTap>& taps, int srcFirst, int srcEnd, int& first,
                           int& end) {
    const int n = int(taps.size());
    first = n;
    end = 0;
    for (int y = 0; y < n; ++y) {
        const ScaleTap t = taps[size_t(y)];
        const bool touches =
            (t.a >= srcFirst && t.a < srcEnd) || (t.weight != 0 && t.b >= srcFirst && t.b < srcEnd);
        if (touches) {
            first = std::min(first, y);
            end = y + 1;
        }
    }
    if (end <= first) first = end = 0;
}

Rect fitFourByThree(int width, int height) {
    Rect r;
    if (width <= 0 || height <= 0) return r;
    if (int64_t(width) * 3 >= int64_t(height) * 4) {
        r.h = height;
        r.w = int((int64_t(height) * 4 + 1) / 3);
    } else {
        r.w = width;
        r.h = int((int64_t(width) * 3 + 2) / 4);
    }
    r.w = std::min(r.w, width);
    r.h = std::min(r.h, height);
    r.x = (width - r.w) / 2;
    r.y = (height - r.h) / 2;
    return r;
}

} // namespace qx

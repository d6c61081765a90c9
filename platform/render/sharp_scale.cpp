// SPDX-License-Identifier: MIT
#include "platform/render/sharp_scale.h"

#include <algorithm>

namespace qx {

// Works out how a picture is stretched to a new size and where it sits in the window. Each axis
// gets a table of taps: for a destination pixel, two source pixels and a weight in 256ths that
// leans towards the second. SharpScaler::setup builds the tables for columns and rows and, for the
// crt style, a brightness for each row; affected() reads a table backwards to find what a source
// change touches. The rectangle functions are separate from the tables and keep the picture at
// 4:3.
std::vector<ScaleTap> sharpTaps(int from, int to) {
    std::vector<ScaleTap> taps(size_t(std::max(to, 0)));
    if (from <= 0 || to <= 0) return taps;
    // 320 to 720 gives 1760 / 640 = 2, and shrinking gives at least 1.
    const int factor = std::max(1, (2 * to + from) / (2 * from)); // nearest whole factor
    const int64_t big = int64_t(from) * factor;                   // the enlarged length
    for (int i = 0; i < to; ++i) {
        // Centre of destination pixel i in enlarged pixels, in 256ths:
        // ((i + 0.5) * big / to - 0.5) * 256.
        int64_t pos = (int64_t(2 * i + 1) * big * 128) / to - 128;
        // The first and last centres can fall outside the enlarged picture: for 320 to 720, pixel
        // 0 comes to -15 and is held at 0.
        pos = std::clamp<int64_t>(pos, 0, (big - 1) * 256);
        const int64_t left = pos >> 8;
        const int64_t right = std::min(left + 1, big - 1);
        // Dividing by the factor returns to source pixels, so blending shows only across their
        // borders. For 320 to 720, pixel 1 has position 213 and both taps on source 0, while pixel
        // 2 has 440, which mixes sources 0 and 1 with weight 184.
        taps[size_t(i)] = {uint16_t(left / factor), uint16_t(right / factor), uint16_t(pos & 255)};
    }
    return taps;
}

std::vector<ScaleTap> nearestTaps(int from, int to) {
    std::vector<ScaleTap> taps(size_t(std::max(to, 0)));
    if (from <= 0 || to <= 0) return taps;
    for (int i = 0; i < to; ++i) {
        // The source pixel under the centre of destination pixel i.
        const auto s = uint16_t(std::min<int64_t>(int64_t(2 * i + 1) * from / (2 * to), from - 1));
        // Weight 0 means the second tap adds nothing.
        taps[size_t(i)] = {s, s, 0};
    }
    return taps;
}

std::vector<uint16_t> scanLineShades(int from, int to) {
    std::vector<uint16_t> shades(size_t(std::max(to, 0)), 256);
    // Below one and a half rows for each source row there is no room for shading, and all rows
    // stay at 256, full brightness.
    if (from <= 0 || 2 * to < 3 * from) return shades;
    constexpr int64_t depth = 112; // the darkest edge keeps 144/256 of its brightness
    for (int i = 0; i < to; ++i) {
        // Where the row's centre lies in its source row, 0..255 (in 256ths), and its
        // distance from that row's middle, 0..128.
        const int64_t pos = (int64_t(2 * i + 1) * from * 128 / to) & 255;
        const int64_t off = pos >= 128 ? pos - 128 : 128 - pos;
        // The darkening grows with the square of the distance. For 200 to 800 rows, row 0 is 96
        // from the middle and gets 193, and row 1 is 32 away and gets 249.
        shades[size_t(i)] = uint16_t(256 - depth * off * off / (128 * 128));
    }
    return shades;
}

void SharpScaler::setup(int srcWidth, int srcHeight, int dstWidth, int dstHeight,
                        ScaleStyle style) {
    // Repeated calls with the same arguments keep the tables, so setup can be called for each
    // picture cheaply.
    if (srcWidth == srcW_ && srcHeight == srcH_ && dstWidth == dstW_ && dstHeight == dstH_ &&
        style == style_ && !columns_.empty()) {
        return;
    }
    srcW_ = srcWidth;
    srcH_ = srcHeight;
    dstW_ = dstWidth;
    dstH_ = dstHeight;
    style_ = style;
    const bool nearest = style == ScaleStyle::pixel;
    columns_ = nearest ? nearestTaps(srcWidth, dstWidth) : sharpTaps(srcWidth, dstWidth);
    rows_ = nearest ? nearestTaps(srcHeight, dstHeight) : sharpTaps(srcHeight, dstHeight);
    // Shades from an earlier crt setup must not remain; the other styles leave the table empty.
    shades_.clear();
    if (style == ScaleStyle::crt) shades_ = scanLineShades(srcHeight, dstHeight);
}

// Finds one span [first, end) of destination indexes that covers those drawing on source
// [srcFirst, srcEnd). The result is 0, 0 when there are none.
void SharpScaler::affected(const std::vector<ScaleTap>& taps, int srcFirst, int srcEnd, int& first,
                           int& end) {
    const int n = int(taps.size());
    first = n;
    end = 0;
    for (int y = 0; y < n; ++y) {
        const ScaleTap t = taps[size_t(y)];
        // A second tap of weight 0 is ignored, which keeps the span from growing needlessly.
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
    // Cross-multiplied to avoid fractions. A 1920x1080 window is wider than 4:3, so the picture
    // gets the full height, is 1440 wide and starts at x = 240.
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

// Only the height is a whole multiple; the width follows from 4:3. A 320x200 picture in 1920x1080
// takes k = 5, giving 1333x1000 at (293, 40). When not even k = 1 fits, the plain 4:3 fit is used.
Rect fitWholeMultiple(int srcWidth, int srcHeight, int width, int height) {
    if (srcWidth <= 0 || srcHeight <= 0 || width <= 0 || height <= 0) return Rect{};
    for (int k = height / srcHeight; k >= 1; --k) {
        const int h = k * srcHeight;
        const int w = int((int64_t(h) * 4 + 1) / 3);
        if (w <= width) return Rect{(width - w) / 2, (height - h) / 2, w, h};
    }
    return fitFourByThree(width, height);
}

Rect pictureRect(ScaleStyle style, int srcWidth, int srcHeight, int width, int height) {
    if (style == ScaleStyle::pixel) return fitWholeMultiple(srcWidth, srcHeight, width, height);
    return fitFourByThree(width, height);
}

} // namespace qx

// SPDX-License-Identifier: MIT
// The frames of a recording from the renderer's pictures at their own size: 720x400 by
// default (the 320x200 of mode 13h widened as the window does), or any size scaled with
// the window's sharp scaling.
#pragma once

#include "platform/render/renderer.h"
#include "platform/render/sharp_scale.h"

#include <cstdint>
#include <vector>

namespace qx {

class FrameShaper {
public:
    FrameShaper() = default;
    FrameShaper(int width, int height) : width_(width), height_(height) {}
    int width() const { return width_; }
    int height() const { return height_; }
    // `picture` is renderScreen's picture (720x400 or 320x200); `frame` gets the frame.
    // Only the rows that differ from the picture before are scaled again.
    void shape(const RgbImage& picture, RgbImage& frame);

private:
    void scaleRow(const uint8_t* src, int y, uint8_t* out);
    int width_ = textPixelsWide;
    int height_ = textPixelsHigh;
    RgbImage last_, out_;
    std::vector<ScaleTap> columns_, rows_;
    std::vector<uint8_t> blended_;
};

} // namespace qx

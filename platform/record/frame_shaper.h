// The frames of a recording from the renderer's pictures at their own size: 720x400 by
// default (the 320x200 of mode 13h widened as the window does), or any size scaled with
// the window's sharp scaling.
#pragma once

#include "platform/render/renderer.h"
#include "platform/render/sharp_scale.h"

namespace qx {

class FrameShaper {
public:
    FrameShaper() = default;
    FrameShaper(int width, int height) : width_(width), height_(height) {}
    int width() const { return width_; }
    int height() const { return height_; }
    // `picture` is renderScreen's picture (720x400 or 320x200); `frame` gets the frame.
    void shape(const RgbImage& picture, RgbImage& frame);

private:
    int width_ = textPixelsWide;
    int height_ = textPixelsHigh;
    SharpScaler scaler_;
};

} // namespace qx

#include "platform/record/frame_shaper.h"

namespace qx {

void FrameShaper::shape(const RgbImage& picture, RgbImage& frame) {
    frame.width = width_;
    frame.height = height_;
    if (picture.width == width_ && picture.height == height_) {
        frame.rgb = picture.rgb;
        return;
    }
    frame.rgb.resize(size_t(width_) * size_t(height_) * 3);
    if (scaler_.srcWidth() != picture.width || scaler_.srcHeight() != picture.height ||
        scaler_.dstWidth() != width_ || scaler_.dstHeight() != height_) {
        scaler_.setup(picture.width, picture.height, width_, height_);
    }
    uint8_t* dst = frame.rgb.data();
    const size_t stride = size_t(width_) * 3;
    scaler_.scaleRows(picture.rgb.data(), 0, height_,
                      [dst, stride](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
                          uint8_t* p = dst + size_t(y) * stride + size_t(x) * 3;
                          p[0] = r;
                          p[1] = g;
                          p[2] = b;
                      });
}

} // namespace qx

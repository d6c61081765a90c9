// SPDX-License-Identifier: MIT
// The pixel aspect and the YUV4MPEG2 writer: no library needed, so every build has them.
#include "platform/render/image_files.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <vector>

namespace qx {

// Turns RGB pictures into YUV 4:2:0 planes and streams them to a YUV4MPEG2 file. A frame goes from
// writeFrame into the converter, which keeps the previous picture and its planes, and repeatFrame
// then writes those planes out, so a repeated picture costs no conversion. A stream must be opened
// before frames are written, and its size is fixed until the next open. Failures gather in failed_
// and errno_, which close() turns into the final verdict. The pixel aspect in the header is 4 *
// height : 3 * width divided by the greatest common divisor, or 1:1 when both are zero.
PixelAspect fourByThreeAspect(int width, int height) {
    // One pixel's width : height = (4 / width) : (3 / height) = 4 height : 3 width.
    const int x = 4 * height, y = 3 * width;
    const int g = std::gcd(x, y);
    return g == 0 ? PixelAspect{} : PixelAspect{x / g, y / g};
}

void rgbToYuv420(const RgbImage& frame, uint8_t* yPlane, int yStride, uint8_t* uPlane, int uStride,
                 uint8_t* vPlane, int vStride) {
    const int w = frame.width, h = frame.height;
    const uint8_t* rgb = frame.rgb.data();
    // BT.601 studio range in 16.16 fixed point.
    for (int y = 0; y < h; ++y) {
        const uint8_t* p = rgb + size_t(y) * size_t(w) * 3;
        uint8_t* out = yPlane + size_t(y) * size_t(yStride);
        for (int x = 0; x < w; ++x, p += 3) {
            // The 32768 rounds to nearest before the shift. The coefficients add up to 56284, so
            // white gives 16 + 219 = 235 and black gives 16.
            out[x] = uint8_t(16 + ((16829 * p[0] + 33039 * p[1] + 6416 * p[2] + 32768) >> 16));
        }
    }
    // One chroma row comes from two picture rows, and one chroma sample from a 2x2 block of
    // pixels.
    for (int y = 0; y < h / 2; ++y) {
        const uint8_t* top = rgb + size_t(2 * y) * size_t(w) * 3;
        const uint8_t* bottom = top + size_t(w) * 3;
        uint8_t* u = uPlane + size_t(y) * size_t(uStride);
        uint8_t* v = vPlane + size_t(y) * size_t(vStride);
        for (int x = 0; x < w / 2; ++x, top += 6, bottom += 6) {
            const int r = top[0] + top[3] + bottom[0] + bottom[3];
            const int g = top[1] + top[4] + bottom[1] + bottom[4];
            const int b = top[2] + top[5] + bottom[2] + bottom[5];
            // Sums of four pixels: the averages' coefficients divided by 4 (shift 18).
            u[x] = uint8_t(128 + ((-9714 * r - 19070 * g + 28784 * b + 131072) >> 18));
            // The coefficients of each chroma formula add up to zero, so any grey gives exactly
            // 128. The extremes are 16 and 240, so the cast to a byte cannot wrap.
            v[x] = uint8_t(128 + ((28784 * r - 24103 * g - 4681 * b + 131072) >> 18));
        }
    }
}

// Compares the frame with the last one by pairs of rows, since two rows share one chroma row and
// must be converted together. The returned reference is to the converter's own planes, which the
// next call overwrites.
const std::vector<uint8_t>& Yuv420Converter::convert(const RgbImage& frame) {
    const size_t w = size_t(frame.width), h = size_t(frame.height);
    const size_t stride = w * 3;
    const bool same = last_.width == frame.width && last_.height == frame.height;
    if (!same) {
        // 720x400 takes 432000 bytes: 288000 for Y and 72000 each for U and V.
        planes_.assign(w * h * 3 / 2, 0);
        last_.width = frame.width;
        last_.height = frame.height;
        // These zeros are only storage. After a size change `same` is false and the comparisons
        // are skipped; otherwise a black frame would match them and leave the planes at 0 instead
        // of 16 and 128.
        last_.rgb.assign(frame.rgb.size(), 0);
    }
    uint8_t* y = planes_.data();
    uint8_t* u = y + w * h;
    uint8_t* v = u + (w / 2) * (h / 2);
    // Converts runs of changed row pairs as one piece.
    size_t pair = 0;
    const size_t pairs = h / 2;
    while (pair < pairs) {
        const size_t at = pair * 2 * stride;
        if (same && std::memcmp(&frame.rgb[at], &last_.rgb[at], 2 * stride) == 0) {
            ++pair;
            continue;
        }
        size_t end = pair + 1;
        while (end < pairs && (!same || std::memcmp(&frame.rgb[end * 2 * stride],
                                                    &last_.rgb[end * 2 * stride], 2 * stride) != 0))
            ++end;
        RgbImage piece;
        piece.width = frame.width;
        piece.height = int((end - pair) * 2);
        piece.rgb.assign(frame.rgb.begin() + std::ptrdiff_t(at),
                         frame.rgb.begin() + std::ptrdiff_t(end * 2 * stride));
        // A run starting at pair 10 of a 720-wide frame lands 14400 bytes into Y and 3600 bytes
        // into U and V.
        rgbToYuv420(piece, y + pair * 2 * w, int(w), u + pair * (w / 2), int(w / 2),
                    v + pair * (w / 2), int(w / 2));
        // Only the converted rows need copying; the skipped ones were just found equal.
        std::memcpy(&last_.rgb[at], &frame.rgb[at], (end - pair) * 2 * stride);
        pair = end;
    }
    return planes_;
}

Y4mWriter::~Y4mWriter() { close(); }

// Keeps the first errno, so later failures don't hide the cause; EIO stands in when a short write
// sets none.
bool Y4mWriter::put(const void* data, size_t size) {
    if (std::fwrite(data, 1, size, file_) == size) return true;
    if (errno_ == 0) errno_ = errno != 0 ? errno : EIO;
    failed_ = true;
    return false;
}

bool Y4mWriter::open(const std::string& path, int width, int height, int fps) {
    close();
    failed_ = false;
    errno_ = 0;
    frames_ = 0;
    width_ = width;
    height_ = height;
    // Without this, repeatFrame could send the previous stream's planes into the new file.
    haveFrame_ = false;
    // 4:2:0 halves both dimensions, so odd sizes are refused before a file is created.
    if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0 || fps <= 0) {
        errno_ = EINVAL;
        return false;
    }
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        errno_ = errno;
        return false;
    }
    // Frames go out in one write each; the header is the only small one.
    buffer_.resize(size_t(1) << 16);
    // setvbuf must come before any output. The stream uses this memory until fclose, which is why
    // it is a member and is resized only after close() has ended the former stream.
    std::setvbuf(file_, buffer_.data(), _IOFBF, buffer_.size());
    const PixelAspect a = fourByThreeAspect(width, height);
    char header[128];
    const int n = std::snprintf(header, sizeof header,
                                "YUV4MPEG2 W%d H%d F%d:1 Ip A%d:%d C420jpeg XYSCSS=420JPEG\n",
                                width, height, fps, a.x, a.y);
    return put(header, size_t(n));
}

bool Y4mWriter::writeFrame(const RgbImage& frame) {
    if (file_ == nullptr || frame.width != width_ || frame.height != height_) {
        // No errno is set here, so close() reports this failure as EIO.
        failed_ = true;
        return false;
    }
    converter_.convert(frame);
    haveFrame_ = true;
    return repeatFrame();
}

bool Y4mWriter::repeatFrame() {
    if (file_ == nullptr || !haveFrame_) {
        failed_ = true;
        return false;
    }
    static const char tag[] = "FRAME\n";
    const std::vector<uint8_t>& planes = converter_.planes();
    // The terminating zero of the tag is left out. A frame counts only once both its tag and
    // planes have been accepted.
    if (!put(tag, sizeof tag - 1) || !put(planes.data(), planes.size())) return false;
    ++frames_;
    return true;
}

bool Y4mWriter::close() {
    // A second close() repeats the first one's result, because failed_ stays until the next open.
    if (file_ == nullptr) return !failed_;
    // Flushing first brings out errors still held in the buffer, while errno names their cause;
    // ferror then also catches earlier ones.
    if (std::fflush(file_) != 0 && errno_ == 0) errno_ = errno;
    if (std::ferror(file_) != 0) failed_ = true;
    if (std::fclose(file_) != 0) {
        failed_ = true;
        if (errno_ == 0) errno_ = errno;
    }
    if (failed_ && errno_ == 0) errno_ = EIO;
    file_ = nullptr;
    return !failed_;
}

} // namespace qx

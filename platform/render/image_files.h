// SPDX-License-Identifier: MIT
// Picture files from the renderer's RGB images: PNG (libpng) and YUV4MPEG2 video, and the
// RGB to YUV conversion both the YUV4MPEG2 writer and the encoded video use.
#pragma once

#include "platform/render/renderer.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace qx {

// The pixel aspect (width : height of one pixel) that shows a width x height picture at
// 4:3, in lowest terms: 20:27 for 720x400, 5:6 for 320x200, 1:1 for 960x720.
struct PixelAspect {
    int x = 1;
    int y = 1;
};
PixelAspect fourByThreeAspect(int width, int height);

struct PngOptions {
    int level = 6;           // zlib level: 1 is fast, 9 small
    bool fourByThree = true; // a pHYs chunk that makes viewers show the picture at 4:3
};

// Writes an 8-bit RGB PNG; false (and nothing half-written left behind) on failure, with
// the reason in `error` when it is given.
bool writePng(const std::string& path, const RgbImage& image, const PngOptions& options = {},
              std::string* error = nullptr);

// Reads an 8-bit RGB PNG as writePng writes it, with its pHYs pixel aspect (1:1 when it
// has none); false for anything else.
bool readPng(const std::string& path, RgbImage& image, PixelAspect* aspect = nullptr);

// BT.601 studio range, chroma 4:2:0 sited between the pixels (as JPEG), in fixed point;
// the frame's width and height must be even.
void rgbToYuv420(const RgbImage& frame, uint8_t* y, int yStride, uint8_t* u, int uStride,
                 uint8_t* v, int vStride);

// The same conversion kept up to date frame by frame: only the pairs of rows that differ
// from the frame before are converted again.  The planes are Y, then U, then V, packed.
class Yuv420Converter {
public:
    const std::vector<uint8_t>& convert(const RgbImage& frame);
    const std::vector<uint8_t>& planes() const { return planes_; }

private:
    RgbImage last_;
    std::vector<uint8_t> planes_;
};

// A YUV4MPEG2 stream of frames of one size (720x400 unless told) at a constant rate (70
// per second unless told) with the pixel aspect that shows them at 4:3.
class Y4mWriter {
public:
    Y4mWriter() = default;
    ~Y4mWriter();
    Y4mWriter(const Y4mWriter&) = delete;
    Y4mWriter& operator=(const Y4mWriter&) = delete;

    bool open(const std::string& path, int width = textPixelsWide, int height = textPixelsHigh,
              int fps = 70);
    bool writeFrame(const RgbImage& frame); // must be of the size given to open
    bool repeatFrame();                     // the last frame written, once more
    bool close();                           // false if any write failed
    int64_t frames() const { return frames_; }
    int error() const { return errno_; } // the errno of the first failed write, or 0

private:
    bool put(const void* data, size_t size);
    FILE* file_ = nullptr;
    bool failed_ = false;
    int errno_ = 0;
    int64_t frames_ = 0;
    int width_ = 0, height_ = 0;
    Yuv420Converter converter_;
    bool haveFrame_ = false;
    std::vector<char> buffer_;
};

} // namespace qx

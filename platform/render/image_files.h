// Picture files from the renderer's RGB images: PNG (libpng) and YUV4MPEG2 video.
#pragma once

#include "platform/render/renderer.h"

#include <cstdio>
#include <string>
#include <vector>

namespace qx {

// Writes an 8-bit RGB PNG; false (and nothing half-written left behind) on failure.
bool writePng(const std::string& path, const RgbImage& image);

// A YUV4MPEG2 stream of 720x400 frames at 70 per second with a pixel aspect of 20:27, so
// that players show it at 4:3.  Colours are BT.601 studio range, chroma 4:2:0 sited as JPEG.
class Y4mWriter {
public:
    Y4mWriter() = default;
    ~Y4mWriter();
    Y4mWriter(const Y4mWriter&) = delete;
    Y4mWriter& operator=(const Y4mWriter&) = delete;

    bool open(const std::string& path);
    bool writeFrame(const RgbImage& frame); // must be 720x400
    bool close();                           // false if any write failed
    int64_t frames() const { return frames_; }

private:
    FILE* file_ = nullptr;
    bool failed_ = false;
    int64_t frames_ = 0;
    std::vector<uint8_t> planes_;
};

} // namespace qx

// SPDX-License-Identifier: MIT
// A video recording of the show: YUV4MPEG2 always, and MP4 (H.264 and AAC), Matroska
// (lossless FFV1 and FLAC) and WebM (VP9 and Opus) when the build has FFmpeg's libraries.
// The container follows the file name's extension.
//
// Frames come in at the show's 70 Hz, numbered from 0 (frame n begins at vgaFrameNs(n)).
// At 70 frames a second an encoded video has a frame for each change of the picture only,
// each lasting until the next (the YUV4MPEG2 stream, which has no timestamps, repeats
// them); at another rate each output frame is the show's frame on display at its instant.
#pragma once

#include "platform/render/renderer.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qx {

enum class VideoContainer { y4m, mp4, mkv, webm };

// The container for a file name (by its extension, in any letter case), or nothing.
std::optional<VideoContainer> containerForPath(const std::string& path);
// Whether this build can write the container.
bool containerAvailable(VideoContainer container);

struct VideoQuality {
    int crf = -1;        // a constant rate factor, or -1
    int64_t bitRate = 0; // bits a second, or 0
};
// "crf:N" (N 0..63), or a bit rate: digits with an optional k or M ("800k", "4M").  An
// empty text gives the container's default.
std::optional<VideoQuality> parseVideoQuality(const std::string& text);

struct VideoSettings {
    int width = textPixelsWide;
    int height = textPixelsHigh;
    int fps = 70;
    VideoQuality quality;
    double gainDb = 0.0;    // applied to the sound before it is encoded
    uint32_t audioRate = 0; // the sound's rate; 0 records no sound
    bool exactRate = false; // at 70 frames a second: a frame for each, repeats included
};

// What an encoder does with the frames the recorder picked (see the .cpp).
class FrameSink {
public:
    virtual ~FrameSink() = default;
    // A frame at `pts` (in 1/fps), showing `frame`, or the previous picture again (null).
    virtual bool picture(const RgbImage* frame, int64_t pts) = 0;
    virtual bool sound(const int16_t* stereo, size_t frames) = 0;
    // The last frame lasts until `endPts`; flushes everything and closes the file.
    virtual bool finish(int64_t endPts) = 0;
    virtual bool carriesTimestamps() const = 0;
    virtual std::string error() const = 0;
};

class VideoRecorder {
public:
    VideoRecorder();
    ~VideoRecorder();
    VideoRecorder(const VideoRecorder&) = delete;
    VideoRecorder& operator=(const VideoRecorder&) = delete;

    // Creates the file; false with error() set (the reason, one line) when it cannot.
    bool open(const std::string& path, const VideoSettings& settings);
    // The show's frame `showFrame` (each one in turn); `changed` is false when it is the
    // same picture as the frame before.  Frames must have the size of the settings.
    bool frame(int64_t showFrame, const RgbImage& frame, bool changed);
    // Interleaved stereo 16-bit samples at the settings' rate, in order.
    bool sound(const int16_t* stereo, size_t frames);
    // Ends the video after the last frame given; false if anything failed since open.
    bool close();
    // Closes and removes the file (when a write failed, or the recording is not wanted).
    void abandon();
    bool isOpen() const { return sink_ != nullptr; }
    const std::string& error() const { return error_; }
    const std::string& path() const { return path_; }

private:
    bool check(bool ok);
    std::unique_ptr<FrameSink> sink_;
    VideoSettings settings_;
    std::string path_, error_;
    bool followShow_ = true; // a frame for each change, with timestamps
    int64_t nextShowFrame_ = 0;
    int64_t nextOutput_ = 0; // constant rate: the next output frame
    bool pending_ = true;    // constant rate: the picture changed since the last output
    bool failed_ = false;
    double gain_ = 1.0;
    std::unique_ptr<int16_t[]> scaled_;
    size_t scaledFrames_ = 0;
};

} // namespace qx

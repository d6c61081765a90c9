// SPDX-License-Identifier: MIT
#include "platform/record/video_recorder.h"

#include "platform/record/encoded_video.h"
#include "platform/render/image_files.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <sys/stat.h>

namespace qx {

namespace {

std::string lower(std::string s) {
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// The comparison is strict, so a path that is nothing but the suffix does not match.
bool endsWith(const std::string& s, const std::string& end) {
    return s.size() > end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

// The YUV4MPEG2 stream: a frame for every output frame, repeats written again from the
// planes already converted.
class Y4mSink : public FrameSink {
public:
    bool open(const std::string& path, const VideoSettings& s) {
        return writer_.open(path, s.width, s.height, s.fps);
    }
    bool picture(const RgbImage* frame, int64_t) override {
        return frame != nullptr ? writer_.writeFrame(*frame) : writer_.repeatFrame();
    }
    // Samples are dropped but reported as written, so settings with an audio rate do not make the
    // recording fail.
    bool sound(const int16_t*, size_t) override { return true; }
    bool finish(int64_t) override { return writer_.close(); }
    // This keeps followShow_ off, so the recorder calls picture() for every output frame, with
    // null for repeats.
    bool carriesTimestamps() const override { return false; }
    std::string error() const override {
        return writer_.error() != 0 ? std::strerror(writer_.error()) : "write failed";
    }

private:
    Y4mWriter writer_;
};

} // namespace

std::optional<VideoContainer> containerForPath(const std::string& path) {
    const std::string name = lower(path);
    if (endsWith(name, ".y4m")) return VideoContainer::y4m;
    if (endsWith(name, ".mp4")) return VideoContainer::mp4;
    if (endsWith(name, ".mkv")) return VideoContainer::mkv;
    if (endsWith(name, ".webm")) return VideoContainer::webm;
    return std::nullopt;
}

bool containerAvailable(VideoContainer container) {
#ifdef QX_HAVE_FFMPEG
    (void)container;
    return true;
#else
    return container == VideoContainer::y4m;
#endif
}

std::optional<VideoQuality> parseVideoQuality(const std::string& text) {
    VideoQuality q;
    if (text.empty()) return q;
    // Reads s[from, to) as plain decimal digits; an empty range, a sign or a space fails. Twelve
    // digits at most keep both the value and its product with 1000000 inside int64_t.
    auto digits = [](const std::string& s, size_t from, size_t to, int64_t& out) {
        if (from >= to || to - from > 12) return false;
        out = 0;
        for (size_t i = from; i < to; ++i) {
            if (s[i] < '0' || s[i] > '9') return false;
            out = out * 10 + (s[i] - '0');
        }
        return true;
    };
    int64_t n = 0;
    if (text.rfind("crf:", 0) == 0) {
        if (!digits(text, 4, text.size(), n) || n > 63) return std::nullopt;
        q.crf = int(n);
        return q;
    }
    // The suffix is cut off and becomes a multiplier: "800k" reads 800 and gives 800000. A lone
    // "k" leaves no digits and is refused.
    size_t end = text.size();
    int64_t unit = 1;
    if (text.back() == 'k' || text.back() == 'K') {
        unit = 1000;
        --end;
    } else if (text.back() == 'M' || text.back() == 'm') {
        unit = 1000000;
        --end;
    }
    // Zero is refused because a bitRate of 0 means that none was given. The limit applies after
    // the multiplier, so "1000M" passes and "1001M" does not.
    if (!digits(text, 0, end, n) || n == 0 || n * unit > 1'000'000'000) return std::nullopt;
    q.bitRate = n * unit;
    return q;
}

VideoRecorder::VideoRecorder() = default;
VideoRecorder::~VideoRecorder() {
    if (sink_) close();
}

// sink_ is set only once everything has succeeded, so after a failed open isOpen() is false and
// frame() refuses pictures.
bool VideoRecorder::open(const std::string& path, const VideoSettings& settings) {
    if (sink_) close();
    path_ = path;
    error_.clear();
    failed_ = false;
    settings_ = settings;
    nextShowFrame_ = 0;
    nextOutput_ = 0;
    // Starts true so that the first output frame carries a picture, even if the caller calls it
    // unchanged.
    pending_ = true;
    const auto container = containerForPath(path);
    if (!container) {
        error_ = "unknown video container (the name must end in .y4m, .mp4, .mkv or .webm)";
        return false;
    }
    if (!containerAvailable(*container)) {
        error_ = "this build writes only .y4m video (it was built without FFmpeg's libraries)";
        return false;
    }
    if (settings.width <= 0 || settings.height <= 0 || settings.width % 2 != 0 ||
        settings.height % 2 != 0 || settings.fps <= 0 || settings.fps > 1000) {
        error_ = "the frame size must be even and positive, the rate 1 to 1000";
        return false;
    }
    // Decibels to an amplitude factor: -20 dB gives 0.1 and 6 dB about 1.995.
    gain_ = std::pow(10.0, settings.gainDb / 20.0);
    if (*container == VideoContainer::y4m) {
        auto y4m = std::make_unique<Y4mSink>();
        if (!y4m->open(path, settings)) {
            error_ = y4m->error();
            return false;
        }
        sink_ = std::move(y4m);
    } else {
#ifdef QX_HAVE_FFMPEG
        sink_ = openEncodedVideo(path, *container, settings, error_);
        if (!sink_) return false;
#endif
    }
    // Dropping repeats needs a sink that can say how long a picture lasts; any other case takes
    // the constant rate path in frame().
    followShow_ = settings.fps == 70 && !settings.exactRate && sink_->carriesTimestamps();
    return true;
}

// Keeps the first error only. Once failed_ is set it stays set until the next open(), and frame()
// and sound() stop passing data on.
bool VideoRecorder::check(bool ok) {
    if (!ok && !failed_) {
        failed_ = true;
        error_ = sink_->error();
    }
    return !failed_;
}

bool VideoRecorder::frame(int64_t showFrame, const RgbImage& picture, bool changed) {
    if (!sink_ || failed_) return false;
    // Counted for unchanged frames too, since close() takes the end of the last picture from it.
    nextShowFrame_ = showFrame + 1;
    if (followShow_) {
        // Frame 0 goes through even if marked unchanged, as there is no earlier picture to extend.
        if (!changed && showFrame != 0) return true;
        return check(sink_->picture(&picture, showFrame));
    }
    // The output frames whose instant falls in this show frame: i / fps seconds, from
    // the first nanosecond at or after it, as vgaFrameNs counts the show's frames.
    const int64_t fps = settings_.fps;
    const int64_t end = vgaFrameNs(showFrame + 1);
    // A change is remembered across show frames in which no output frame falls, so the next output
    // frame sends the current picture and not a repeat.
    pending_ = pending_ || changed;
    // Adding fps - 1 rounds the instant up: at 30 a second, output frame 1 is at 33333334 ns. It
    // falls in show frame 2, so show frame 1 writes nothing. At 140 a second show frame 0 writes
    // two, the second as a repeat.
    for (; (nextOutput_ * 1'000'000'000 + fps - 1) / fps < end; ++nextOutput_) {
        if (!check(sink_->picture(pending_ ? &picture : nullptr, nextOutput_))) return false;
        pending_ = false;
    }
    return true;
}

bool VideoRecorder::sound(const int16_t* stereo, size_t frames) {
    // With no audio rate the samples are ignored, and the result only tells whether the recording
    // is still good.
    if (!sink_ || failed_ || settings_.audioRate == 0) return !failed_;
    if (settings_.gainDb == 0.0) return check(sink_->sound(stereo, frames));
    // The buffer grows to the largest block seen and is reused; the factor 2 is for the two
    // channels.
    if (scaledFrames_ < frames) {
        scaled_ = std::make_unique<int16_t[]>(frames * 2);
        scaledFrames_ = frames;
    }
    for (size_t i = 0; i < frames * 2; ++i) {
        const long v = std::lround(stereo[i] * gain_);
        // Clamped because a cast alone would wrap loud samples: 20000 at 6 dB is 39905 and becomes
        // 32767.
        scaled_[i] = int16_t(std::clamp(v, -32768L, 32767L));
    }
    return check(sink_->sound(scaled_.get(), frames));
}

bool VideoRecorder::close() {
    if (!sink_) return !failed_;
    // The end is one past the last frame. If show frames 0 to 99 came in and the picture last
    // changed at 40, it lasts until 100.
    const int64_t endPts = followShow_ ? nextShowFrame_ : nextOutput_;
    // Called even after an earlier failure, so that the sink can still close its file; the earlier
    // error is kept.
    const bool ok = sink_->finish(endPts);
    if (!ok && !failed_) {
        failed_ = true;
        error_ = sink_->error();
    }
    sink_.reset();
    return !failed_;
}

void VideoRecorder::abandon() {
    if (sink_) {
        // The sink is finished before the file is removed, and its result does not matter here.
        sink_->finish(followShow_ ? nextShowFrame_ : nextOutput_);
        sink_.reset();
    }
    struct stat st {};
    // lstat() does not follow links, so only a regular file is removed; a symbolic link, a pipe or
    // a device named as the output stays.
    if (!path_.empty() && ::lstat(path_.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        std::remove(path_.c_str());
    }
}

} // namespace qx

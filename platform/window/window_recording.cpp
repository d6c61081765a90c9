// SPDX-License-Identifier: MIT
#include "platform/window/window_recording.h"

#include "machine/pc.h"
#include "platform/record/file_names.h"
#include "platform/record/frame_shaper.h"
#include "platform/record/video_recorder.h"
#include "platform/record/wav_writer.h"

#include <cerrno>
#include <cstring>

namespace qx {

// Records the window's pictures and the played sound into files, with the encoding on a thread of
// its own. The main and audio threads turn what they are given into jobs, push queues them under
// mutex_, and work takes them out in order and is the one place that uses the Encoder while the
// thread runs. The atomics video_ and sound_ tell the producers whether to queue anything; a
// toggle changes them, and work clears them on a failure it reports. The message then waits in
// failure_ until takeFailure fetches it.
struct WindowRecording::Job {
    enum class Kind { startVideo, stopVideo, startSound, stopSound, picture, audio };
    Job() = default;
    explicit Job(Kind k, std::string p = {}) : kind(k), path(std::move(p)) {}
    Kind kind = Kind::audio;
    std::string path;
    int64_t frame = 0;
    RgbImage picture;
    std::vector<int16_t> samples;
};

// The encoding thread's state.
struct WindowRecording::Encoder {
    VideoRecorder video;
    WavWriter wav;
    // The thread's own view of the sound file, apart from sound_: samples queued before a stop are
    // still written although sound_ is already false.
    bool wavOpen = false;
    FrameShaper shaper;
    RgbImage frame;
    int64_t lastFrame = 0;
};

WindowRecording::WindowRecording(std::string directory)
    : directory_(std::move(directory)), last_(std::make_unique<VideoState>()),
      encoder_(std::make_unique<Encoder>()) {}

// The stop jobs are queued before quit_ is set, and work returns only when the queue is empty, so
// everything queued is handled before join returns. A failure during these last jobs has no later
// takeFailure call to report it, hence the line on stderr.
WindowRecording::~WindowRecording() {
    if (video_.load()) toggleVideo(0);
    if (sound_.load()) toggleSound();
    {
        std::lock_guard lock(mutex_);
        quit_ = true;
    }
    ready_.notify_all();
    if (thread_.joinable()) thread_.join();
    const std::string failure = takeFailure();
    if (!failure.empty()) std::fprintf(stderr, "qx-ends: %s\n", failure.c_str());
}

std::string WindowRecording::state() const {
    if (video_.load() && sound_.load()) return "recording video and sound";
    if (video_.load()) return "recording video";
    if (sound_.load()) return "recording sound";
    return {};
}

void WindowRecording::push(Job job) {
    {
        std::lock_guard lock(mutex_);
        // The thread starts with the first job, so a window that never records has none. The check
        // is made under the lock because the main and audio threads both push.
        if (!thread_.joinable()) thread_ = std::thread([this] { work(); });
        queue_.push_back(std::move(job));
    }
    ready_.notify_one();
}

std::string WindowRecording::toggleVideo(int64_t showNs) {
    if (video_.load()) {
        video_.store(false);
        Job stop(Job::Kind::stopVideo, videoPath_);
        stop.frame = lastFrame_ + 1;
        push(std::move(stop));
        return "recording stopped: " + videoPath_;
    }
    videoPath_ = nextFreeFileName(directory_, "mp4");
    if (!containerAvailable(VideoContainer::mp4) || videoPath_.empty()) {
        return "cannot record video: this build has no MP4 encoder";
    }
    startFrame_ = vgaFrameAt(showNs);
    // With -1 here the first picture may take index 0, and a cleared haveLast_ makes frame queue
    // it even if it equals the last picture of an earlier video.
    lastFrame_ = -1;
    haveLast_ = false;
    push(Job(Job::Kind::startVideo, videoPath_));
    video_.store(true);
    return "recording video and sound into " + videoPath_;
}

std::string WindowRecording::toggleSound() {
    if (sound_.load()) {
        sound_.store(false);
        push(Job(Job::Kind::stopSound, soundPath_));
        return "recording stopped: " + soundPath_;
    }
    soundPath_ = nextFreeFileName(directory_, "wav");
    push(Job(Job::Kind::startSound, soundPath_));
    sound_.store(true);
    return "recording sound into " + soundPath_;
}

void WindowRecording::frame(const VideoState& v, BlinkPhase phase, int64_t showNs) {
    if (!video_.load()) return;
    // The phase is compared separately because blinking changes the picture while the state stays
    // the same. The comparison is of raw bytes, so VideoState must remain plain data without
    // pointers to contents that change.
    if (haveLast_ && phase == lastPhase_ && std::memcmp(&v, last_.get(), sizeof v) == 0) return;
    std::memcpy(last_.get(), &v, sizeof v);
    lastPhase_ = phase;
    haveLast_ = true;
    // Frames counted from the start of the recording at the show's 70 Hz, always rising.
    const int64_t index = std::max(vgaFrameAt(showNs) - startFrame_, lastFrame_ + 1);
    // With startFrame_ 700 and lastFrame_ 10, a second change while the show is still at frame 710
    // computes 10 and is raised to 11, so no two pictures share an index.
    lastFrame_ = index;
    Job job(Job::Kind::picture);
    job.frame = index;
    // Rendered on the calling thread, so the job owns its pixels and the caller may change the
    // state at once.
    job.picture = renderScreen(v, phase);
    push(std::move(job));
}

void WindowRecording::audio(const int16_t* stereo, size_t frames) {
    if (!video_.load() && !sound_.load()) return;
    Job job(Job::Kind::audio);
    // A frame is two samples, left and right: 100 frames copy 200 values, and work halves the size
    // again for the writers. The copy lets the caller reuse its buffer.
    job.samples.assign(stereo, stereo + 2 * frames);
    push(std::move(job));
}

std::string WindowRecording::takeFailure() {
    std::lock_guard lock(mutex_);
    std::string f;
    f.swap(failure_);
    return f;
}

void WindowRecording::work() {
    Encoder& e = *encoder_;
    auto failed = [&](const std::string& what) {
        std::lock_guard lock(mutex_);
        // Only the first failure is kept until it is taken; later ones, often its consequences, do
        // not overwrite it.
        if (failure_.empty()) failure_ = what;
    };
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return quit_ || !queue_.empty(); });
            if (queue_.empty()) return;
            // The job is moved out under the lock and handled after it is released, so push never
            // waits for the encoder.
            job = std::move(queue_.front());
            queue_.pop_front();
        }
        switch (job.kind) {
        case Job::Kind::startVideo: {
            VideoSettings s;
            s.audioRate = audioRateHz;
            if (!e.video.open(job.path, s)) {
                failed(job.path + ": " + e.video.error());
                video_.store(false);
            }
            e.lastFrame = 0;
            break;
        }
        case Job::Kind::stopVideo:
            if (!e.video.isOpen()) break;
            // The last picture lasts until the recording stops.
            if (!e.frame.rgb.empty() && job.frame - 1 > e.lastFrame)
                e.video.frame(job.frame - 1, e.frame, false);
            if (!e.video.close()) {
                failed(job.path + ": " + e.video.error());
                e.video.abandon();
            }
            e.frame = RgbImage{};
            break;
        case Job::Kind::startSound:
            e.wavOpen = e.wav.open(job.path, audioRateHz);
            if (!e.wavOpen) {
                failed(job.path + ": " + std::strerror(e.wav.error()));
                sound_.store(false);
            }
            break;
        case Job::Kind::stopSound:
            if (e.wavOpen && !e.wav.close()) failed(job.path + ": " + std::strerror(e.wav.error()));
            e.wavOpen = false;
            break;
        case Job::Kind::picture:
            // Pictures queued before a failure cleared video_ can still arrive here; with the
            // video closed they are dropped.
            if (!e.video.isOpen()) break;
            e.shaper.shape(job.picture, e.frame);
            e.lastFrame = job.frame;
            if (!e.video.frame(job.frame, e.frame, true)) {
                failed(e.video.path() + ": " + e.video.error());
                e.video.abandon();
                video_.store(false);
            }
            break;
        case Job::Kind::audio:
            // One block of samples feeds whichever files are open. None may be: the audio thread
            // can pass its check just before a stop and queue its block after it.
            if (e.wavOpen) e.wav.write(job.samples.data(), job.samples.size() / 2);
            if (e.video.isOpen()) e.video.sound(job.samples.data(), job.samples.size() / 2);
            break;
        }
    }
}

} // namespace qx

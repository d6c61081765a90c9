// SPDX-License-Identifier: MIT
// Recording from the window: a key (window_controls.h) starts and stops a video with its
// sound (qx-ends-NNN.mp4), another the sound alone (qx-ends-NNN.wav), in the folder of the
// window's options or the current one.  The window hands over what it shows and the audio
// thread what it plays; a thread of the recorder's own converts and encodes them, so
// neither the drawing nor the show's clock waits for the encoder, and no frame is dropped
// (the queue grows instead).
#pragma once

#include "machine/platform.h"
#include "platform/render/renderer.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qx {

class WindowRecording {
public:
    explicit WindowRecording(std::string directory);
    ~WindowRecording(); // ends any recording, its file complete
    WindowRecording(const WindowRecording&) = delete;
    WindowRecording& operator=(const WindowRecording&) = delete;

    // Main thread.  `showNs` is the show time now; both return a line for the user.
    std::string toggleVideo(int64_t showNs);
    std::string toggleSound();
    bool recording() const { return video_.load() || sound_.load(); }
    // What is being recorded, for the window's title ("recording video"); empty when nothing.
    std::string state() const;
    // What the window shows now; a picture that did not change costs a comparison.
    void frame(const VideoState& video, BlinkPhase phase, int64_t showNs);
    // A failure of the encoding thread, once (empty when none); the recording has stopped.
    std::string takeFailure();

    // Audio thread: the samples it just played (stereo, 49,716 Hz).
    void audio(const int16_t* stereo, size_t frames);

private:
    struct Job;
    struct Encoder;
    void push(Job job);
    void work();

    std::string directory_;
    std::atomic<bool> video_{false}, sound_{false};
    std::unique_ptr<VideoState> last_;
    BlinkPhase lastPhase_;
    bool haveLast_ = false;
    int64_t startFrame_ = 0, lastFrame_ = -1;
    std::string videoPath_, soundPath_;

    std::mutex mutex_;
    std::condition_variable ready_;
    std::deque<Job> queue_;
    bool quit_ = false;
    std::string failure_;
    std::unique_ptr<Encoder> encoder_; // used by the thread only
    std::thread thread_;
};

} // namespace qx

// SPDX-License-Identifier: MIT
// The platform for real time, shared by the window and the terminal: the show thread's
// clock sleeps to absolute deadlines, keys and the break key come from the backend's main
// thread, the latest screen is kept as a snapshot for the main thread to draw, and the
// audio thread stands in for the timer interrupt while it renders the FM card and the
// speaker.
#pragma once

#include "machine/platform.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/speaker.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qx {

// A host stall longer than this re-anchors the clock instead of racing to catch up.
constexpr int64_t stallLimitNs = 100'000'000;
// Speaker changes sound this long after the show makes them (the audio runs ahead).
constexpr int64_t speakerLatencyNs = 20'000'000;

class RealtimePlatform : public Platform {
public:
    RealtimePlatform();
    ~RealtimePlatform() override;
    RealtimePlatform(const RealtimePlatform&) = delete;
    RealtimePlatform& operator=(const RealtimePlatform&) = delete;

    // ---- backend side (any thread but the show's)

    // Starts the audio thread: the sound device if one opens, otherwise a paced thread that
    // keeps the timer interrupts coming and drops the sound (with a notice on stderr).
    void startAudio(bool useDevice = true);
    void stopAudio();
    bool audioDeviceOpen() const { return deviceOpen_; }

    // Pause of the whole machine: the show clock, the timer interrupts and the sound stop
    // together and resume where they were (the sound device plays silence meanwhile).
    void setPaused(bool paused);
    bool paused() const { return paused_.load(); }

    // The level of the sound device: percent (0..100) and mute.  The show never sees it.
    void setVolume(int percent, bool mute) { output_.setVolume(percent, mute); }

    void pushKey(KeyEvent key);
    void pushBreak();   // the break key: break pending, and code 3 in the queue
    void requestHalt(); // window closed or a signal: the show halts at its next wait

    // Copies the latest snapshot (what the renderer reads of it) into `out` when it is newer than `generation`, and then
    // updates `generation`.  Returns whether it copied.
    bool latestSnapshot(VideoState& out, uint64_t& generation) const;
    uint64_t snapshotGeneration() const { return generation_.load(); }
    // Called (on the show thread) after a new snapshot was stored; the window wakes its
    // event loop with it.
    std::function<void()> onNewSnapshot;
    // Called on the audio thread with each piece of sound as it goes to the device (a live
    // recording takes it); set it before startAudio.
    std::function<void(const int16_t* stereo, size_t frames)> onAudioRendered;

    // Show time 0 is now (called just before the show thread starts).
    void restartClock();
    // Puts another host clock (nanoseconds, steady) in place of the system's, so that a test
    // can make the host stall; set it before restartClock and before any thread starts.
    void setHostClock(std::function<int64_t()> clock) { hostClock_ = std::move(clock); }
    // The host's steady clock, nanoseconds (what the show clock runs on).
    static int64_t steadyClockNs() { return systemSteadyNs(); }
    // Show time by the clock now (the main thread uses it for the blink phases).
    int64_t clockNs() const;
    // The run-time error message went to DOS standard output.
    bool errorReported() const { return errorReported_.load(); }

    // ---- Platform (show thread)
    void sleepUntilNs(int64_t showTimeNs) override;
    int64_t nowNs() override { return clockNs(); }
    bool takeKey(KeyEvent& key) override;
    int64_t waitForKey(int64_t showTimeNs) override;
    int64_t idle(int64_t showTimeNs) override;
    bool takeBreak() override { return breakPending_.exchange(false); }
    bool haltRequested() override { return halt_.load(); }
    void present(const VideoState& video, int64_t showTimeNs) override;
    void speaker(uint16_t hz, int64_t showTimeNs) override;
    void dosWrite(std::string_view text) override;

    // Renders `frames` stereo frames at 49,716 Hz: the timer interrupts and the FM card
    // through the audio clock, then the speaker.  The audio thread's body; public so that a
    // test can drive it without a device.
    void renderAudio(int16_t* stereo, size_t frames);

private:
    int64_t steadyNs() const { return hostClock_ ? hostClock_() : systemSteadyNs(); }
    static int64_t systemSteadyNs();
    bool wake() const { return halt_.load() || !keys_.empty(); } // with mutex_ held
    void waitWhilePaused(std::unique_lock<std::mutex>& lock);

    // Clock: show time t is due at steady time anchor_ + t; while paused it reads pausedAt_.
    std::function<int64_t()> hostClock_;
    std::atomic<int64_t> anchor_;
    std::atomic<bool> paused_{false};
    std::atomic<int64_t> pausedAt_{0};

    // Keys and wake-ups.
    mutable std::mutex mutex_;
    std::condition_variable wakeUp_;
    std::deque<KeyEvent> keys_;
    std::atomic<bool> breakPending_{false};
    std::atomic<bool> halt_{false};

    // Snapshot: `shown_` is the show thread's copy of what it last published; `shared_` is
    // what the main thread reads, under `snapshotMutex_`.
    std::unique_ptr<VideoState> shown_;
    std::unique_ptr<VideoState> shared_;
    mutable std::mutex snapshotMutex_;
    std::atomic<uint64_t> generation_{0};

    // Audio.
    std::mutex toneMutex_;
    std::vector<ToneChange> tones_;         // waiting for the audio thread
    std::atomic<bool> tonesWaiting_{false}; // so that the audio thread locks only for some
    SpeakerSynth synth_;
    int64_t renderedSamples_ = 0;                 // audio thread only
    ToneTimeline toneTimeline_{speakerLatencyNs}; // audio thread only
    AudioOutput output_;
    bool deviceOpen_ = false;
    std::thread pacer_;
    std::atomic<bool> pacerStop_{false};
    std::atomic<bool> errorReported_{false};
    std::atomic<bool> audioRunning_{false};
};

} // namespace qx

// SPDX-License-Identifier: MIT
#include "platform/realtime/realtime_platform.h"

#include "machine/machine.h"
#include "machine/pc.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>

namespace qx {

namespace {

using Clock = std::chrono::steady_clock;

} // namespace

RealtimePlatform::RealtimePlatform()
    : anchor_(systemSteadyNs()), shown_(std::make_unique<VideoState>(dosPromptScreen())),
      shared_(std::make_unique<VideoState>(*shown_)) {}

RealtimePlatform::~RealtimePlatform() { stopAudio(); }

int64_t RealtimePlatform::systemSteadyNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
        .count();
}

int64_t RealtimePlatform::clockNs() const {
    if (paused_.load()) return pausedAt_.load();
    return steadyNs() - anchor_.load();
}

void RealtimePlatform::restartClock() { anchor_.store(steadyNs()); }

void RealtimePlatform::setPaused(bool paused) {
    {
        std::lock_guard lock(mutex_);
        if (paused == paused_.load()) return;
        if (paused) {
            pausedAt_.store(steadyNs() - anchor_.load());
            paused_.store(true);
        } else {
            // Show time goes on from where it stood: the pause takes no show time.
            anchor_.store(steadyNs() - pausedAt_.load());
            paused_.store(false);
        }
    }
    wakeUp_.notify_all();
}

void RealtimePlatform::waitWhilePaused(std::unique_lock<std::mutex>& lock) {
    wakeUp_.wait(lock, [&] { return !paused_.load() || halt_.load(); });
}

// ---------------------------------------------------------------- backend side

void RealtimePlatform::pushKey(KeyEvent key) {
    {
        std::lock_guard lock(mutex_);
        keys_.push_back(key);
    }
    wakeUp_.notify_all();
}

void RealtimePlatform::pushBreak() {
    breakPending_.store(true);
    pushKey(KeyEvent{3, 0});
}

void RealtimePlatform::requestHalt() {
    {
        std::lock_guard lock(mutex_);
        halt_.store(true);
    }
    wakeUp_.notify_all();
}

bool RealtimePlatform::latestSnapshot(VideoState& out, uint64_t& generation) const {
    std::lock_guard lock(snapshotMutex_);
    const uint64_t g = generation_.load();
    if (g == generation) return false;
    copyOnDisplay(out, *shared_);
    generation = g;
    return true;
}

// ---------------------------------------------------------------- clock

void RealtimePlatform::sleepUntilNs(int64_t showTimeNs) {
    std::unique_lock lock(mutex_);
    waitWhilePaused(lock);
    const int64_t now = steadyNs();
    if (now - (anchor_.load() + showTimeNs) > stallLimitNs) {
        // The host stalled: carry on from here rather than rushing through the backlog.
        anchor_.store(now - showTimeNs);
        return;
    }
    // A pause moves the anchor, so the deadline is read again after one.
    while (!halt_.load()) {
        const int64_t deadline = anchor_.load() + showTimeNs;
        if (steadyNs() >= deadline) return;
        const bool woken =
            wakeUp_.wait_until(lock, Clock::time_point(std::chrono::nanoseconds(deadline)),
                               [&] { return halt_.load() || paused_.load(); });
        if (!woken || !paused_.load()) return; // the deadline came, or a halt
        waitWhilePaused(lock);
    }
}

int64_t RealtimePlatform::waitForKey(int64_t showTimeNs) {
    {
        std::unique_lock lock(mutex_);
        wakeUp_.wait(lock, [&] { return wake() && (!paused_.load() || halt_.load()); });
    }
    return std::max(showTimeNs, clockNs());
}

int64_t RealtimePlatform::idle(int64_t showTimeNs) {
    {
        std::unique_lock lock(mutex_);
        waitWhilePaused(lock);
        wakeUp_.wait_for(lock, std::chrono::milliseconds(1), [&] { return wake(); });
    }
    return std::max(showTimeNs, clockNs());
}

bool RealtimePlatform::takeKey(KeyEvent& key) {
    std::lock_guard lock(mutex_);
    if (keys_.empty()) return false;
    key = keys_.front();
    keys_.pop_front();
    return true;
}

// ---------------------------------------------------------------- screen

void RealtimePlatform::present(const VideoState& video, int64_t) {
    // Only the show thread writes `shown_`, so comparing needs no lock.
    if (sameOnDisplay(video, *shown_)) return;
    copyOnDisplay(*shown_, video);
    {
        std::lock_guard lock(snapshotMutex_);
        copyOnDisplay(*shared_, video);
        generation_.fetch_add(1);
    }
    if (onNewSnapshot) onNewSnapshot();
}

void RealtimePlatform::dosWrite(std::string_view text) {
    errorReported_.store(true);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

// ---------------------------------------------------------------- sound

void RealtimePlatform::speaker(uint16_t hz, int64_t showTimeNs) {
    {
        std::lock_guard lock(toneMutex_);
        tones_.push_back({showTimeNs, hz});
    }
    tonesWaiting_.store(true);
}

void RealtimePlatform::renderAudio(int16_t* stereo, size_t frames) {
    if (paused_.load()) {
        // The machine stands still: no interrupts, no samples rendered, silence out.
        if (stereo != nullptr) std::memset(stereo, 0, frames * 2 * sizeof(int16_t));
        return;
    }
    std::vector<ToneChange> changes;
    if (tonesWaiting_.exchange(false)) {
        std::lock_guard lock(toneMutex_);
        changes.swap(tones_);
    }
    if (stereo != nullptr)
        toneTimeline_.place(changes, renderedSamples_, clockNs(), frames, synth_);
    runAudioClock(stereo, frames);
    // Without a device nothing is heard: the tone changes are dropped with the samples.
    if (stereo != nullptr) synth_.mix(stereo, frames, renderedSamples_);
    if (stereo != nullptr && onAudioRendered) onAudioRendered(stereo, frames);
    renderedSamples_ += int64_t(frames);
}

void RealtimePlatform::startAudio(bool useDevice) {
    if (audioRunning_.exchange(true)) return;
    if (useDevice) {
        deviceOpen_ =
            output_.open([this](int16_t* stereo, size_t frames) { renderAudio(stereo, frames); });
    }
    if (deviceOpen_) return;
    if (useDevice) {
        std::fprintf(stderr, "qx-ends: no sound (%s); the show runs in silence\n",
                     output_.error().empty() ? "no audio device" : output_.error().c_str());
    }
    // No device: the timer interrupts still come, at the sample rate's pace; the sound is
    // dropped.
    pacerStop_.store(false);
    pacer_ = std::thread([this] {
        const int64_t start = steadyNs();
        int64_t done = 0;
        while (!pacerStop_.load()) {
            // The interrupts of a period run in a batch; nothing is heard, so only their
            // order and count matter, and fewer wake-ups cost less.
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            const int64_t due = audioSampleAt(steadyNs() - start) - done;
            if (due > 0) {
                renderAudio(nullptr, size_t(due));
                done += due;
            }
        }
    });
}

void RealtimePlatform::stopAudio() {
    if (!audioRunning_.exchange(false)) return;
    if (deviceOpen_) {
        output_.close();
        deviceOpen_ = false;
    }
    if (pacer_.joinable()) {
        pacerStop_.store(true);
        pacer_.join();
    }
}

} // namespace qx

#include "platform/terminal/terminal_platform.h"

#include "show/pc.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

namespace qx {

namespace {

constexpr int64_t stallNs = 100'000'000;  // a host stall longer than this re-anchors the clock
constexpr int64_t idleTurnNs = 1'000'000; // one turn of a poll loop without a wait of its own
constexpr int64_t interruptPaceNs = 20'000'000; // without a sound device, ticks come this late at most

} // namespace

TerminalPlatform::TerminalPlatform(int wakeFd)
    : wakeFd_(wakeFd), start_(Clock::now()), screen_(std::make_unique<VideoState>()) {
    setAudioClockFollowsShowTime(false);
}

TerminalPlatform::~TerminalPlatform() {
    stopInterrupts_.store(true);
    if (interrupts_.joinable()) interrupts_.join();
}

int64_t TerminalPlatform::hostNs() const {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_).count();
}

void TerminalPlatform::wake() {
    if (wakeFd_ >= 0 && !wakePending_.exchange(true)) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &byte, 1);
    }
}

// ---------------------------------------------------------------- clock

void TerminalPlatform::waitLocked(std::unique_lock<std::mutex>& lock, int64_t showTimeNs,
                                  bool forKey) {
    for (;;) {
        if (halt_.load()) return;
        if (forKey && !keys_.empty()) return;
        if (paused_ || forKey) {
            changed_.wait(lock);
            continue;
        }
        const int64_t deadline = anchorNs_ + showTimeNs;
        const int64_t now = hostNs();
        if (now >= deadline) {
            // Late by more than a stall: go on from here instead of racing to catch up.
            if (now - deadline > stallNs) anchorNs_ = now - showTimeNs;
            return;
        }
        changed_.wait_until(lock, start_ + std::chrono::nanoseconds(deadline));
    }
}

void TerminalPlatform::sleepUntilNs(int64_t showTimeNs) {
    std::unique_lock lock(mutex_);
    waitLocked(lock, showTimeNs, false);
}

int64_t TerminalPlatform::nowNs() {
    std::lock_guard lock(mutex_);
    return paused_ ? pausedShowNs_ : hostNs() - anchorNs_;
}

void TerminalPlatform::setPaused(bool paused) {
    std::lock_guard lock(mutex_);
    if (paused == paused_) return;
    paused_ = paused;
    if (paused)
        pausedShowNs_ = hostNs() - anchorNs_;
    else
        anchorNs_ = hostNs() - pausedShowNs_; // show time goes on where it stood
    changed_.notify_all();
}

// ---------------------------------------------------------------- keys

bool TerminalPlatform::takeKey(KeyEvent& key) {
    std::lock_guard lock(mutex_);
    if (keys_.empty()) return false;
    key = keys_.front();
    keys_.pop_front();
    return true;
}

int64_t TerminalPlatform::waitForKey(int64_t showTimeNs) {
    std::unique_lock lock(mutex_);
    waitLocked(lock, showTimeNs, true);
    while (paused_ && !halt_.load()) changed_.wait(lock);
    return std::max(showTimeNs, hostNs() - anchorNs_);
}

int64_t TerminalPlatform::idle(int64_t showTimeNs) {
    std::unique_lock lock(mutex_);
    changed_.wait_for(lock, std::chrono::nanoseconds(idleTurnNs),
                      [this] { return !keys_.empty() || halt_.load(); });
    while (paused_ && !halt_.load()) changed_.wait(lock);
    return std::max(showTimeNs, hostNs() - anchorNs_);
}

bool TerminalPlatform::takeBreak() { return break_.exchange(false); }
bool TerminalPlatform::haltRequested() { return halt_.load(); }

void TerminalPlatform::pushKey(KeyEvent key) {
    std::lock_guard lock(mutex_);
    keys_.push_back(key);
    changed_.notify_all();
}

void TerminalPlatform::pressBreak() {
    break_.store(true);
    KeyEvent key;
    key.code = 3;
    key.scan = 0x2E;
    pushKey(key);
}

void TerminalPlatform::requestHalt() {
    halt_.store(true);
    std::lock_guard lock(mutex_);
    changed_.notify_all();
}

// ---------------------------------------------------------------- screen, sound, DOS

void TerminalPlatform::present(const VideoState& video, int64_t showTimeNs) {
    (void)showTimeNs;
    {
        std::lock_guard lock(mutex_);
        VideoState& s = *screen_;
        s.mode = video.mode;
        s.cursorColumn = video.cursorColumn;
        s.cursorRow = video.cursorRow;
        s.cursorFirst = video.cursorFirst;
        s.cursorLast = video.cursorLast;
        // Text mode shows only the page; the picture and its palette only matter in 13h.
        std::memcpy(s.text, video.text, sizeof s.text);
        if (video.mode == modeVga) {
            std::memcpy(s.vga, video.vga, sizeof s.vga);
            std::memcpy(s.dac, video.dac, sizeof s.dac);
        }
        ++screenVersion_;
    }
    wake();
}

uint64_t TerminalPlatform::snapshot(VideoState& out, uint64_t version) {
    std::lock_guard lock(mutex_);
    if (version == screenVersion_) return version;
    const VideoState& s = *screen_;
    out.mode = s.mode;
    out.cursorColumn = s.cursorColumn;
    out.cursorRow = s.cursorRow;
    out.cursorFirst = s.cursorFirst;
    out.cursorLast = s.cursorLast;
    std::memcpy(out.text, s.text, sizeof out.text);
    if (s.mode == modeVga) {
        std::memcpy(out.vga, s.vga, sizeof out.vga);
        std::memcpy(out.dac, s.dac, sizeof out.dac);
    }
    return screenVersion_;
}

void TerminalPlatform::speaker(uint16_t hz, int64_t showTimeNs) {
    // No audio device: the clicks are not heard.
    (void)hz;
    (void)showTimeNs;
}

void TerminalPlatform::dosWrite(std::string_view text) {
    std::lock_guard lock(mutex_);
    dosText_ += text;
}

std::string TerminalPlatform::dosOutput() {
    std::lock_guard lock(mutex_);
    return dosText_;
}

void TerminalPlatform::showEnded(int exitCode) {
    exitCode_.store(exitCode);
    ended_.store(true);
    wake();
}

// ---------------------------------------------------------------- timer interrupts

void TerminalPlatform::startInterruptThread() {
    interrupts_ = std::thread([this] {
        int64_t last = hostNs();
        int64_t fraction = 0; // samples x 1e9 not yet rendered
        while (!stopInterrupts_.load()) {
            std::this_thread::sleep_for(std::chrono::nanoseconds(interruptPaceNs));
            const int64_t now = hostNs();
            const int64_t elapsed = std::min(now - last, stallNs);
            last = now;
            bool paused;
            {
                std::lock_guard lock(mutex_);
                paused = paused_;
            }
            if (paused) continue; // the whole PC stands still, its timer too
            fraction += elapsed * int64_t(audioRateHz);
            const int64_t frames = fraction / 1'000'000'000;
            fraction %= 1'000'000'000;
            if (frames > 0) runAudioClock(nullptr, size_t(frames));
        }
    });
}

} // namespace qx

// The terminal's PC: a real-time clock with absolute deadlines, the key queue that the
// terminal reader fills, the break and halt flags, the screen snapshot that the show
// publishes at every wait, and a paced thread that runs the timer interrupts in sample time
// when there is no audio device to do it.
//
// Two threads meet here: the show thread calls the Platform interface, the terminal's main
// thread calls the rest.  Everything they share is behind one mutex or atomic.
#pragma once

#include "show/platform.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace qx {

class TerminalPlatform : public Platform {
public:
    // `wakeFd`: written (one byte) when the main thread has something new to look at: a
    // new screen or the end of the show.  -1 for none.
    explicit TerminalPlatform(int wakeFd);
    ~TerminalPlatform() override;
    TerminalPlatform(const TerminalPlatform&) = delete;
    TerminalPlatform& operator=(const TerminalPlatform&) = delete;

    // ---- the show thread's side
    void sleepUntilNs(int64_t showTimeNs) override;
    int64_t nowNs() override;
    bool takeKey(KeyEvent& key) override;
    int64_t waitForKey(int64_t showTimeNs) override;
    int64_t idle(int64_t showTimeNs) override;
    bool takeBreak() override;
    bool haltRequested() override;
    void present(const VideoState& video, int64_t showTimeNs) override;
    void speaker(uint16_t hz, int64_t showTimeNs) override;
    void dosWrite(std::string_view text) override;
    void showEnded(int exitCode) override;

    // ---- the main thread's side
    void pushKey(KeyEvent key);
    void pressBreak(); // break pending, and code 3 in the queue
    void requestHalt();
    // While paused (the terminal is too small to show anything) the show's clock stands
    // still: waits do not end, and show time resumes where it stopped.
    void setPaused(bool paused);
    // Copies the latest screen into `out` if it changed since `version`; returns the new
    // version (or `version` unchanged).
    uint64_t snapshot(VideoState& out, uint64_t version);
    bool ended() const { return ended_.load(); }
    int exitCode() const { return exitCode_.load(); }
    std::string dosOutput();
    // Clears the wake flag so that the next new screen writes to the wake descriptor again.
    void woken() { wakePending_.store(false); }

    // Starts the paced interrupt thread (the timer interrupts run even in silence).
    void startInterruptThread();

private:
    using Clock = std::chrono::steady_clock;
    int64_t hostNs() const;
    // Waits (holding `lock`) until host deadline `hostDeadlineNs`, a key if `forKey`, a halt
    // request, or an unpause; the show clock is re-anchored after a pause or a host stall.
    void waitLocked(std::unique_lock<std::mutex>& lock, int64_t showTimeNs, bool forKey);
    void wake();

    const int wakeFd_;
    const Clock::time_point start_;

    std::mutex mutex_;
    std::condition_variable changed_;
    int64_t anchorNs_ = 0; // host time (since start_) at which show time 0 fell
    bool paused_ = false;
    int64_t pausedShowNs_ = 0; // show time at which the pause began
    std::deque<KeyEvent> keys_;
    std::unique_ptr<VideoState> screen_;
    uint64_t screenVersion_ = 0;
    std::string dosText_;

    std::atomic<bool> break_{false};
    std::atomic<bool> halt_{false};
    std::atomic<bool> ended_{false};
    std::atomic<int> exitCode_{0};
    std::atomic<bool> wakePending_{false};

    std::atomic<bool> stopInterrupts_{false};
    std::thread interrupts_;
};

} // namespace qx

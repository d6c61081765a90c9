// SPDX-License-Identifier: MIT
// The terminal's PC: the real-time platform that the window uses too (clock, keys, break,
// halt, snapshots, sound), plus what only a terminal needs.  A terminal too small for the
// screen pauses the show: its waits do not end until the terminal is large enough again.
// The run-time error message is kept for the main screen instead of being written into the
// middle of the drawn page, and the main thread is woken through a descriptor whenever
// there is a new screen or the show has ended.
#pragma once

#include "platform/realtime/realtime_platform.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

namespace qx {

class TerminalPlatform : public RealtimePlatform {
public:
    // `wakeFd`: written (one byte) when the main thread has something new to look at.
    // -1 for none.
    explicit TerminalPlatform(int wakeFd);

    // ---- show thread
    void sleepUntilNs(int64_t showTimeNs) override;
    int64_t waitForKey(int64_t showTimeNs) override;
    int64_t idle(int64_t showTimeNs) override;
    void dosWrite(std::string_view text) override;
    void showEnded(int exitCode) override;

    // ---- main thread
    void setPaused(bool paused);
    void halt(); // a halt request that also ends a pause
    bool ended() const { return ended_.load(); }
    int exitCode() const { return exitCode_.load(); }
    std::string dosOutput();
    // Clears the wake flag, so that the next event writes to the descriptor again.
    void woken() { wakePending_.store(false); }

private:
    void waitWhilePaused();
    void wake();

    const int wakeFd_;
    std::mutex mutex_;
    std::condition_variable unpaused_;
    bool paused_ = false;
    std::string dosText_;
    std::atomic<bool> ended_{false};
    std::atomic<int> exitCode_{0};
    std::atomic<bool> wakePending_{false};
};

} // namespace qx

// SPDX-License-Identifier: MIT
#include "platform/terminal/terminal_platform.h"

#include <unistd.h>

namespace qx {

TerminalPlatform::TerminalPlatform(int wakeFd) : wakeFd_(wakeFd) {
    onNewSnapshot = [this] { wake(); };
}

void TerminalPlatform::wake() {
    if (wakeFd_ >= 0 && !wakePending_.exchange(true)) {
        const char byte = 1;
        [[maybe_unused]] const ssize_t n = ::write(wakeFd_, &byte, 1);
    }
}

void TerminalPlatform::waitWhilePaused() {
    std::unique_lock lock(mutex_);
    unpaused_.wait(lock, [this] { return !paused_ || haltRequested(); });
}

// A pause longer than a host stall makes the clock re-anchor at the next wait, so show
// time goes on from where it stood rather than racing through the time the pause took.
void TerminalPlatform::sleepUntilNs(int64_t showTimeNs) {
    waitWhilePaused();
    RealtimePlatform::sleepUntilNs(showTimeNs);
    waitWhilePaused();
}

int64_t TerminalPlatform::waitForKey(int64_t showTimeNs) {
    waitWhilePaused();
    const int64_t t = RealtimePlatform::waitForKey(showTimeNs);
    waitWhilePaused();
    return std::max(t, nowNs());
}

int64_t TerminalPlatform::idle(int64_t showTimeNs) {
    waitWhilePaused();
    return RealtimePlatform::idle(showTimeNs);
}

void TerminalPlatform::setPaused(bool paused) {
    {
        std::lock_guard lock(mutex_);
        paused_ = paused;
    }
    unpaused_.notify_all();
}

void TerminalPlatform::halt() {
    requestHalt();
    std::lock_guard lock(mutex_);
    unpaused_.notify_all();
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

} // namespace qx

// SPDX-License-Identifier: MIT
// The virtual machine: no devices, a virtual clock that advances only in the show's waits,
// scripted and automatic keys, and every event handed to observers.  Tests and the
// recorder run the show on it as fast as the host allows, with exactly the same result on
// every run.
#pragma once

#include "machine/platform.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace qx {

struct ScriptedKey {
    int64_t timeNs = 0;
    KeyEvent key;
    bool isBreak = false; // the break key: break pending, and code 3 in the queue
};

struct VirtualOptions {
    std::vector<ScriptedKey> keys; // in any order; delivered in time order
    bool autoKeys = false;         // "}" at the gate, space at every later wait
    int64_t autoDelayNs = 0;       // automatic keys come this long after the wait began
    std::optional<int64_t> untilNs;
    int64_t keyWaitLimitNs = 120'000'000'000; // a poll loop that long, no key left, ends the run
    bool noChip = false;                      // no FM card: its status port reads FFh
};

// Exit codes of a run the recorder stops itself.
constexpr int exitStoppedAtUntil = 0;
constexpr int exitNoKeyLeft = 3;

class VirtualPlatform : public Platform {
public:
    explicit VirtualPlatform(VirtualOptions options);
    ~VirtualPlatform() override;

    // Observers.  `onAdvance(from, to)` runs before show time moves from `from` to `to`, with
    // the state on display in between being the machine's current video state.
    std::function<void(const ShowEvent&)> onEvent;
    std::function<void(int64_t fromNs, int64_t toNs)> onAdvance;
    // When set, the audio clock renders sound and hands it over in pieces (stereo, 49,716 Hz);
    // otherwise only the timer interrupts run.
    std::function<void(const int16_t* stereo, size_t frames)> onAudio;
    std::function<void(uint16_t hz, int64_t timeNs)> onSpeaker;

    // Why the run stopped early, if it did ("stopped at 1234", "no key left ...").
    const std::string& stopReason() const { return stopReason_; }
    const std::string& dosOutput() const { return dosOutput_; }
    int64_t now() const { return now_; }

    // Platform
    void sleepUntilNs(int64_t showTimeNs) override;
    int64_t nowNs() override { return now_; }
    bool takeKey(KeyEvent& key) override;
    int64_t waitForKey(int64_t showTimeNs) override;
    int64_t idle(int64_t showTimeNs) override;
    bool takeBreak() override;
    bool haltRequested() override { return false; }
    void present(const VideoState& video, int64_t showTimeNs) override;
    void speaker(uint16_t hz, int64_t showTimeNs) override;
    void dosWrite(std::string_view text) override;
    void keyWaitBegins(int64_t showTimeNs) override;
    void record(const ShowEvent& event) override;
    bool recording() const override { return static_cast<bool>(onEvent); }
    bool fmCardPresent() const override { return !options_.noChip; }
    bool audioClockFollowsShowTime() const override { return true; }

private:
    // The time of the next key that will come, scripted or automatic, if any.
    std::optional<int64_t> nextKeyTime() const;
    void advanceTo(int64_t t); // moves the clock, delivering keys that fall due
    void moveClock(int64_t t); // observers, audio, then the clock itself
    [[noreturn]] void stop(int code, std::string reason);
    void deliverDueKeys(int64_t t);
    int64_t waitForNextKey(int64_t showTimeNs, bool pollLoop);

    VirtualOptions options_;
    std::vector<ScriptedKey> script_; // sorted by time
    size_t nextScripted_ = 0;
    std::deque<KeyEvent> queue_;
    bool breakPending_ = false;
    int64_t now_ = 0;
    bool waiting_ = false;
    int64_t waitStart_ = 0;
    std::optional<int64_t> autoKeyAt_;
    int keyWaits_ = 0;
    int keysTaken_ = 0; // the first key the show takes is the gate's
    std::string stopReason_;
    std::string dosOutput_;
    std::vector<int16_t> audio_;
};

// Parses a key name of the recorder's key lists: one printable character other than the
// comma, or a name of the PC key table (comma, space, enter, esc, backspace, tab, f1..f12,
// up, down, left, right, home, end, pgup, pgdn, ins, del, the keypad's pad/, pad*, pad-,
// pad+, padenter), or break; a key may follow shift+, ctrl+ and alt+ (ctrl+left, alt+x,
// shift+f1), which give the BIOS's code for it in that shift state (ctrl+c is break).  A
// combination the BIOS gives no code for is no key.
std::optional<ScriptedKey> parseKeyName(std::string_view name);

} // namespace qx

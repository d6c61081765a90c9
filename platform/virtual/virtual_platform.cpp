// SPDX-License-Identifier: MIT
#include "platform/virtual/virtual_platform.h"

#include "machine/bios_keys.h"
#include "machine/machine.h"
#include "machine/pc.h"

#include <algorithm>
#include <cstdio>

namespace qx {

VirtualPlatform::VirtualPlatform(VirtualOptions options) : options_(std::move(options)) {
    script_ = options_.keys;
    std::stable_sort(
        script_.begin(), script_.end(),
        [](const ScriptedKey& a, const ScriptedKey& b) { return a.timeNs < b.timeNs; });
}

VirtualPlatform::~VirtualPlatform() = default;

std::optional<int64_t> VirtualPlatform::nextKeyTime() const {
    std::optional<int64_t> t;
    if (nextScripted_ < script_.size()) t = script_[nextScripted_].timeNs;
    if (autoKeyAt_ && (!t || *autoKeyAt_ < *t)) t = autoKeyAt_;
    return t;
}

void VirtualPlatform::deliverDueKeys(int64_t t) {
    while (nextScripted_ < script_.size() && script_[nextScripted_].timeNs <= t) {
        const ScriptedKey& k = script_[nextScripted_++];
        if (k.isBreak) breakPending_ = true;
        queue_.push_back(k.key);
        autoKeyAt_.reset(); // a scripted key ends the wait that an automatic one would fill
    }
    if (autoKeyAt_ && *autoKeyAt_ <= t) {
        KeyEvent key;
        key.code = keysTaken_ == 0 ? uint8_t('}') : uint8_t(' ');
        queue_.push_back(key);
        autoKeyAt_.reset();
    }
}

void VirtualPlatform::moveClock(int64_t t) {
    if (t <= now_) return;
    if (onAdvance) onAdvance(now_, t);
    if (onAudio) {
        if (audio_.empty()) audio_.resize(2 * 4096);
        size_t frames = 0;
        do {
            runAudioClockUntil(t, audio_.data(), 4096, frames);
            if (frames > 0) onAudio(audio_.data(), frames);
        } while (frames == 4096);
    } else {
        size_t frames = 0;
        runAudioClockUntil(t, nullptr, 0, frames);
    }
    now_ = t;
}

void VirtualPlatform::stop(int code, std::string reason) {
    stopReason_ = std::move(reason);
    throw ShowHalt{code, true};
}

void VirtualPlatform::advanceTo(int64_t t) {
    for (;;) {
        // A poll loop that has waited too long for a key that will never come.  While a key
        // is still to come, scripted or automatic, the wait lasts until it comes.
        if (waiting_) {
            const int64_t limit = waitStart_ + options_.keyWaitLimitNs;
            if (!nextKeyTime() && t > limit) {
                if (!options_.untilNs || *options_.untilNs > limit) {
                    moveClock(limit);
                    stop(exitNoKeyLeft, "no key left while the show waits for one");
                }
            }
        }
        const auto next = nextKeyTime();
        const int64_t target = next && *next <= t ? *next : t;
        if (options_.untilNs && *options_.untilNs < target) {
            moveClock(*options_.untilNs);
            char text[64];
            std::snprintf(text, sizeof text, "stopped at %lld",
                          static_cast<long long>(*options_.untilNs / 1000000));
            stop(exitStoppedAtUntil, text);
        }
        moveClock(target);
        deliverDueKeys(target);
        if (target >= t) break;
    }
}

void VirtualPlatform::sleepUntilNs(int64_t showTimeNs) { advanceTo(showTimeNs); }

bool VirtualPlatform::takeKey(KeyEvent& key) {
    deliverDueKeys(now_);
    if (queue_.empty()) return false;
    key = queue_.front();
    queue_.pop_front();
    waiting_ = false;
    ++keysTaken_;
    return true;
}

int64_t VirtualPlatform::waitForNextKey(int64_t showTimeNs, bool pollLoop) {
    advanceTo(showTimeNs);
    if (!queue_.empty()) return now_;
    const auto next = nextKeyTime();
    if (!next) {
        // No key will ever come.  A blocking read ends the run now; a poll loop runs out its
        // time limit at once (unless --until comes first).
        if (pollLoop) {
            advanceTo(std::max((waiting_ ? waitStart_ : now_) + options_.keyWaitLimitNs, now_) + 1);
        }
        stop(exitNoKeyLeft, "no key left while the show waits for one");
    }
    advanceTo(std::max(*next, now_));
    return now_;
}

int64_t VirtualPlatform::waitForKey(int64_t showTimeNs) {
    return waitForNextKey(showTimeNs, false);
}
int64_t VirtualPlatform::idle(int64_t showTimeNs) { return waitForNextKey(showTimeNs, true); }

bool VirtualPlatform::takeBreak() {
    deliverDueKeys(now_);
    const bool b = breakPending_;
    breakPending_ = false;
    return b;
}

void VirtualPlatform::present(const VideoState& video, int64_t showTimeNs) {
    // The recorder reads the machine's video state in onAdvance; nothing to copy here.
    (void)video;
    (void)showTimeNs;
}

void VirtualPlatform::speaker(uint16_t hz, int64_t showTimeNs) {
    if (onSpeaker) onSpeaker(hz, showTimeNs);
}

void VirtualPlatform::dosWrite(std::string_view text) {
    dosOutput_ += text;
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void VirtualPlatform::keyWaitBegins(int64_t showTimeNs) {
    ++keyWaits_;
    waiting_ = true;
    waitStart_ = showTimeNs;
    if (options_.autoKeys && queue_.empty()) autoKeyAt_ = showTimeNs + options_.autoDelayNs;
}

void VirtualPlatform::record(const ShowEvent& event) {
    if (onEvent) onEvent(event);
}

namespace {

// A key of the table by the name a key list gives it: a name of the table, or a printable
// character other than the comma, which is the key that types it.
std::optional<TypedKey> namedKey(std::string_view name) {
    if (name.size() == 1) {
        const auto c = static_cast<unsigned char>(name[0]);
        if (c < 0x21 || c > 0x7E || c == ',') return std::nullopt;
        return biosKeyTyping(c);
    }
    if (auto k = biosKeyNamed(name)) return TypedKey{*k, BiosShift::plain};
    return std::nullopt;
}

} // namespace

std::optional<ScriptedKey> parseKeyName(std::string_view name) {
    ScriptedKey k;
    if (name == "break") {
        k.key.code = 3;
        k.isBreak = true;
        return k;
    }
    // Modifier prefixes, in any order; the BIOS reads Alt before Ctrl before Shift.
    bool shift = false, ctrl = false, alt = false;
    for (;;) {
        const size_t plus = name.find('+');
        if (plus == std::string_view::npos || plus + 1 == name.size()) break;
        const std::string_view prefix = name.substr(0, plus);
        if (prefix == "shift") {
            shift = true;
        } else if (prefix == "ctrl") {
            ctrl = true;
        } else if (prefix == "alt") {
            alt = true;
        } else {
            break;
        }
        name.remove_prefix(plus + 1);
    }
    const std::optional<TypedKey> typed = namedKey(name);
    if (!typed) return std::nullopt;
    const bool modified = shift || ctrl || alt;
    const BiosShift state = modified ? biosShift(shift, ctrl, alt) : typed->shift;
    if (typed->key == BiosKey::c && state == BiosShift::ctrl) { // Ctrl+C: the break key
        k.key.code = 3;
        k.isBreak = true;
        return k;
    }
    const std::optional<KeyEvent> e = biosKeyEvent(typed->key, state);
    if (!e) return std::nullopt; // the BIOS gives no code for it
    k.key = *e;
    return k;
}

} // namespace qx

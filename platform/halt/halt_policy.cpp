// SPDX-License-Identifier: MIT
#include "platform/halt/halt_policy.h"

#include <cstdint>

namespace qx {

HaltPolicy::Next HaltPolicy::request(int64_t hostNs) {
    if (ended_) {
        closed_ = true;
        return Next::close;
    }
    ++requests_;
    // Only the first request starts the grace period; later ones just raise requests_, which makes
    // check() answer leaveNow.
    if (haltAtNs_ < 0) haltAtNs_ = hostNs;
    return Next::haltShow;
}

HaltPolicy::Next HaltPolicy::signals(int counted, int64_t hostNs) {
    Next next = Next::carryOn;
    // Two signals arriving between calls count as two requests, so the next check() leaves at once
    // if the show is still running.
    for (; signalsSeen_ < counted; ++signalsSeen_) next = request(hostNs);
    return next;
}

HaltPolicy::Next HaltPolicy::showEnded(bool errorOnScreen) {
    if (ended_) return closed_ ? Next::close : Next::carryOn;
    ended_ = true;
    if (errorOnScreen) return Next::carryOn;
    closed_ = true;
    return Next::close;
}

HaltPolicy::Next HaltPolicy::keyPressed() {
    if (!ended_) return Next::carryOn;
    closed_ = true;
    return Next::close;
}

HaltPolicy::Next HaltPolicy::check(int64_t hostNs) const {
    if (ended_ || haltAtNs_ < 0) return Next::carryOn;
    // Exactly haltGraceNs after the request still carries on; one nanosecond more leaves, hence
    // the + 1 in deadlineNs().
    return requests_ > 1 || hostNs - haltAtNs_ > haltGraceNs ? Next::leaveNow : Next::carryOn;
}

int64_t HaltPolicy::deadlineNs() const {
    if (ended_ || haltAtNs_ < 0) return INT64_MAX;
    return requests_ > 1 ? haltAtNs_ : haltAtNs_ + haltGraceNs + 1;
}

} // namespace qx

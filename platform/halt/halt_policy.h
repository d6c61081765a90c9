// SPDX-License-Identifier: MIT
// How a show ends when the user wants out, the same in the window and on the terminal: a
// close of the window or a halt signal (SIGINT, SIGTERM, SIGHUP) asks the show to halt at
// its next wait; a show that has not halted within the grace (it waits on a file that never
// answers) is left behind with exit code 255, and so is one asked twice.  After a run-time
// error the last screen, with the message, is kept until a key or a close.
//
// The policy only decides; the backend does what it says (asks the show to halt, closes, or
// leaves at once).  Times are the host's steady clock, in nanoseconds, given by the caller.
#pragma once

#include <cstdint>

namespace qx {

// How long a show may take to reach its next wait once it was asked to halt.
constexpr int64_t haltGraceNs = 3'000'000'000;
// The exit code of a show that was left behind.
constexpr int leftBehindExitCode = 255;

class HaltPolicy {
public:
    enum class Next {
        carryOn,  // nothing to do
        haltShow, // ask the show to halt at its next wait (and end a pause)
        close,    // the show is over: close normally, with the show's exit code
        leaveNow, // the show does not halt: end the program at once, leftBehindExitCode
    };

    // A close of the window (or the terminal gone, or a signal) at host time `hostNs`:
    // haltShow while the show runs, close while its last screen is kept.
    Next request(int64_t hostNs);
    // The halt signals counted so far (haltSignalsCounted()): each one not yet seen is a
    // request.  Returns what the last of them asks, carryOn when none is new.
    Next signals(int counted, int64_t hostNs);
    // The show has ended; `errorOnScreen`: a run-time error message is on its screen, which
    // is then kept (carryOn) until a key or a close; otherwise close.
    Next showEnded(bool errorOnScreen);
    // A key for the show (not one of the window's own): close while the screen is kept.
    Next keyPressed();
    // At every turn of the backend's loop: leaveNow once a show asked to halt is overdue or
    // was asked again.
    Next check(int64_t hostNs) const;

    // When check() turns to leaveNow if nothing else happens; INT64_MAX when it will not.
    int64_t deadlineNs() const;
    bool halting() const { return haltAtNs_ >= 0; } // the show was asked to halt
    bool showOver() const { return ended_; }
    bool keepingScreen() const { return ended_ && !closed_; }
    bool closed() const { return closed_; } // the loop ends and the program closes

private:
    int64_t haltAtNs_ = -1; // the first request, while the show ran
    int requests_ = 0;      // while the show ran
    int signalsSeen_ = 0;
    bool ended_ = false;
    bool closed_ = false;
};

// Counts SIGINT, SIGTERM and SIGHUP from now on, from 0.  The handlers do not restart interrupted
// calls, so a wait in progress returns at once; `poke`, when given, is called in the handler
// too (it must be async-signal-safe: writing a byte to a pipe, say).
void countHaltSignals(void (*poke)() = nullptr);
int haltSignalsCounted();
// The default handlers again.
void stopCountingHaltSignals();

} // namespace qx

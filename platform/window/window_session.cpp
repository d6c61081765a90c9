// SPDX-License-Identifier: MIT
#include "platform/window/window_session.h"

#include "machine/machine.h"
#include "platform/window/window_controls.h"
#include "platform/window/window_display.h"
#include "platform/window/window_screenshot.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <ctime>

namespace qx {

namespace {

// Runs the window's loop on the calling thread while the show runs on a second one. run() shows
// the first picture and starts the show, then each turn waits for an event, empties the queue,
// follows the halt policy and draws what changed. The show's thread wakes the loop through a
// posted SDL event and marks its end in showOver_, while pictures come as snapshots from machine_.
// Closing goes through halt_: follow() carries out its answers, and once it reports closed,
// finish() joins the thread before SDL is shut down.
constexpr int64_t framePeriodNs = 1'000'000'000 / 70;
constexpr Uint32 pointerIdleMs = 2000; // the pointer hides after this long without moving
constexpr int volumeStep = 10;         // percent per key press
constexpr int longestWaitMs = 250;     // a turn of the loop at least this often

} // namespace

WindowSession::WindowSession(ShowBody showBody, const WindowOptions& options)
    : showBody_(showBody), options_(options), recording_(options.recordDirectory),
      screen_(std::make_unique<VideoState>(dosPromptScreen())),
      volume_(std::clamp(options.volume, 0, 100)), mute_(options.mute) {}

// finish() has already joined the thread after a normal run. On another way out it must still be
// joined here, because destroying a joinable std::thread ends the process.
WindowSession::~WindowSession() {
    if (show_.joinable()) {
        machine_.requestHalt();
        show_.join();
    }
}

bool WindowSession::open(std::string& error) {
    if (!view_.open(!haveGpu(), options_, error)) return false;
    installXHandlers();
    // An event type of the session's own, which wake() posts to end the wait in run().
    wakeEventType_ = SDL_RegisterEvents(1);
    return true;
}

int WindowSession::run() {
    start();
    while (!halt_.closed()) {
        SDL_Event e;
        // Sleeps for the first event only; the rest of the queue is then taken without waiting, so
        // a burst of events leads to one draw at most.
        bool got = SDL_WaitEventTimeout(&e, waitTimeoutMs()) != 0;
        while (got) {
            handle(e);
            got = SDL_PollEvent(&e) != 0;
        }
        // Comes before the drawing, so that a close decided in this turn also stops the picture.
        endTurn();
        drawIfDue();
    }
    finish();
    return exitCode_;
}

// The screen the user had on typing the command, shown at once; then the sound and the show.
void WindowSession::start() {
    setTitle();
    machine_.setVolume(volume_, mute_);
    machine_.latestSnapshot(*screen_, generation_);
    view_.draw(*screen_, visiblePhase(*screen_, blinkPhaseAt(0)));
    if (options_.timingLine) {
        // For the cost benchmark: when the first picture went to the display (wall clock).
        timespec now{};
        clock_gettime(CLOCK_REALTIME, &now);
        std::fprintf(stderr, "qx-ends: first frame presented at %lld.%09ld\n",
                     static_cast<long long>(now.tv_sec), now.tv_nsec);
    }
    if (options_.debugLines) {
        // For the tests: the window's state as it opened, read back from SDL.
        int w = 0, h = 0;
        SDL_GetWindowSize(view_.window(), &w, &h);
        std::fprintf(stderr, "qx-ends: window %dx%d%s, video driver %s\n", w, h,
                     view_.fullscreen() ? " fullscreen" : "", SDL_GetCurrentVideoDriver());
    }

    // Both callbacks are set before the audio and the show's thread start, so neither can be
    // called while it is being assigned.
    machine_.onNewSnapshot = [this] { wake(); };
    machine_.onAudioRendered = [this](const int16_t* s, size_t n) { recording_.audio(s, n); };
    machine_.startAudio();
    setLiveMachine(&machine_);

    machine_.restartClock();
    show_ = std::thread([this] {
        // The exit code is stored before the flag, and run() reads it only after finish() has
        // joined this thread. The wake lets the loop notice the end without sitting out its
        // timeout.
        exitCode_ = showBody_(machine_, dosPromptScreen());
        showOver_.store(true);
        wake();
    });

    pointerMovedAt_ = SDL_GetTicks();
    updatePointer();
    SDL_StartTextInput();
    lastDraw_ = RealtimePlatform::steadyClockNs();
    // The phase start() drew above, so drawIfDue() does not take the first picture for a changed
    // one.
    drawnPhase_ = visiblePhase(*screen_, blinkPhaseAt(0));
}

// Until the next blink change, the next frame slot, the pointer's hiding or the end of the
// grace, and never longer than longestWaitMs.
int WindowSession::waitTimeoutMs() const {
    // Two clocks are in play: blink changes are in show time, frame slots and the halt deadline in
    // host time. Each is turned into a duration against its own clock before they are compared.
    const int64_t now = machine_.clockNs();
    const int64_t hostNow = RealtimePlatform::steadyClockNs();
    int64_t wait = INT64_MAX; // ns
    if (!paused_) {
        const int64_t blink = nextBlinkChange(now, *screen_);
        if (blink != INT64_MAX) wait = blink - now;
    }
    if (needDraw_) wait = std::min(wait, lastDraw_ + framePeriodNs - hostNow);
    if (halt_.deadlineNs() != INT64_MAX) wait = std::min(wait, halt_.deadlineNs() - hostNow);
    // Rounded up to whole milliseconds, since rounding down would wake the loop early and make it
    // spin: 14,285,714 ns becomes 15 ms. A moment already past gives 0.
    int timeoutMs = wait == INT64_MAX
                        ? longestWaitMs
                        : int(std::clamp<int64_t>((wait + 999'999) / 1'000'000, 0, longestWaitMs));
    if (pointerShown_) {
        // Unsigned arithmetic: moved at 10,000 and now 11,900 leaves 100, so a wait of at most 101
        // ms. At 12,100 the difference wraps to a huge number and the test below drops it.
        const Uint32 hideIn = pointerMovedAt_ + pointerIdleMs - SDL_GetTicks();
        if (hideIn < pointerIdleMs + 1) timeoutMs = std::min(timeoutMs, int(hideIn) + 1);
    }
    return timeoutMs;
}

void WindowSession::handle(const SDL_Event& e) {
    if (e.type == wakeEventType_) {
        // Cleared before this turn's drawIfDue() fetches the snapshot, so a screen that arrives
        // later posts a new event and is not missed.
        wakePending_.store(false);
    } else if (e.type == SDL_QUIT) {
        // SDL follows the close of its last window with a quit: one close, not two.
        if (!quitFollowsClose_) halt();
        quitFollowsClose_ = false;
    } else if (e.type == SDL_WINDOWEVENT) {
        switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE:
            halt();
            quitFollowsClose_ = true;
            break;
        case SDL_WINDOWEVENT_MOVED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_EXPOSED:
            // Noted while the window is still in its normal state, because its place cannot be
            // read back once it is fullscreen, minimized or maximized.
            view_.noteWindowedPlacement();
            view_.invalidate();
            needDraw_ = true;
            break;
        default: break;
        }
    } else if (e.type == SDL_MOUSEMOTION) {
        pointerMovedAt_ = SDL_GetTicks();
        updatePointer();
    } else if (e.type == SDL_KEYDOWN || e.type == SDL_KEYUP || e.type == SDL_TEXTINPUT) {
        for (const KeyAction& a : keyboard_.onEvent(e)) {
            using Kind = KeyAction::Kind;
            // Volume, screenshot and the other window keys do not count as a key press for the
            // halt policy, so they leave a kept screen open.
            const bool windowKey = a.kind != Kind::key && a.kind != Kind::breakKey;
            if (!windowKey) follow(halt_.keyPressed()); // a kept screen closes on a key
            switch (a.kind) {
            case Kind::key:
                if (!paused_) machine_.pushKey(a.key); // a paused machine reads none
                break;
            case Kind::breakKey:
                setPause(false);
                machine_.pushBreak();
                break;
            case Kind::toggleFullscreen:
                view_.toggleFullscreen();
                updatePointer();
                needDraw_ = true;
                break;
            case Kind::togglePause:
                // Once the show is over there is nothing left to pause.
                if (!showOver_.load()) setPause(!paused_);
                if (paused_ && options_.debugLines)
                    std::fprintf(stderr, "qx-ends: paused at show time %" PRId64 " us\n",
                                 machine_.clockNs() / 1000);
                break;
            case Kind::volumeDown:
            case Kind::volumeUp:
                // Stays within 0 to 100: from 95 a step up gives 100, from 5 a step down gives 0.
                // Either key also lifts the mute.
                volume_ = std::clamp(
                    volume_ + (a.kind == Kind::volumeUp ? volumeStep : -volumeStep), 0, 100);
                mute_ = false;
                machine_.setVolume(volume_, mute_);
                setTitle();
                break;
            case Kind::toggleMute:
                mute_ = !mute_;
                machine_.setVolume(volume_, mute_);
                setTitle();
                break;
            case Kind::screenshot: screenshot(); break;
            case Kind::recordVideo:
            case Kind::recordSound: {
                // Live recording: starts or stops.
                const std::string note = a.kind == Kind::recordVideo
                                             ? recording_.toggleVideo(machine_.clockNs())
                                             : recording_.toggleSound();
                std::fprintf(stderr, "qx-ends: %s\n", note.c_str());
                setTitle();
                break;
            }
            case Kind::none: break;
            }
        }
    }
}

// After the events: a failed recording, the halt signals, the show's end, the grace.
void WindowSession::endTurn() {
    if (const std::string failed = recording_.takeFailure(); !failed.empty()) {
        // Live recording: it stopped on an error.
        std::fprintf(stderr, "qx-ends: recording failed: %s\n", failed.c_str());
        setTitle();
    }
    follow(halt_.signals(haltSignalsCounted(), RealtimePlatform::steadyClockNs()));
    // showOver_ stays set, so the policy's own record keeps the end from being reported again on
    // each turn.
    if (showOver_.load() && !halt_.showOver()) follow(halt_.showEnded(machine_.errorReported()));
    follow(halt_.check(RealtimePlatform::steadyClockNs()));
    // A resting pointer sends no events, so its hiding has to be checked here.
    if (pointerShown_) updatePointer();
}

// The newest screen, when it or its blink phase changed and a frame slot has come.
void WindowSession::drawIfDue() {
    if (machine_.latestSnapshot(*screen_, generation_)) needDraw_ = true;
    const BlinkPhase phase = visiblePhase(*screen_, blinkPhaseAt(machine_.clockNs()));
    if (!(phase == drawnPhase_)) needDraw_ = true;
    const int64_t host = RealtimePlatform::steadyClockNs();
    // Accepts a draw up to 1 ms before the full period, from 13,285,714 ns after the last. When it
    // is too soon needDraw_ stays set, and waitTimeoutMs() then waits for the slot.
    if (needDraw_ && !halt_.closed() && host - lastDraw_ >= framePeriodNs - 1'000'000) {
        view_.draw(*screen_, phase);
        recording_.frame(*screen_, phase, machine_.clockNs()); // live recording: what is shown
        drawnPhase_ = phase;
        lastDraw_ = host;
        needDraw_ = false;
    }
}

// The order matters: the placement is read while the window exists, the halt is requested before
// the join that waits for it, and the view gives up its SDL objects before SDL_Quit().
void WindowSession::finish() {
    SDL_StopTextInput();
    keepPlacement();
    machine_.requestHalt();
    show_.join();
    setLiveMachine(nullptr);
    machine_.stopAudio();
    view_.close();
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
    SDL_Quit();
}

void WindowSession::wake() {
    // At most one wake event is queued at a time: many snapshots between two turns post a single
    // event.
    if (wakePending_.exchange(true)) return;
    SDL_Event e{};
    e.type = wakeEventType_;
    SDL_PushEvent(&e);
}

void WindowSession::updatePointer() {
    // Shown only in a window and within 2000 ms of the last movement; SDL is called only when that
    // answer changes.
    const bool visible = !view_.fullscreen() &&
                         SDL_TICKS_PASSED(SDL_GetTicks(), pointerMovedAt_ + pointerIdleMs) == 0;
    if (visible != pointerShown_) {
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
        pointerShown_ = visible;
    }
}

void WindowSession::setTitle() {
    SDL_SetWindowTitle(view_.window(),
                       windowTitle(paused_, volume_, mute_, recording_.state()).c_str());
}

void WindowSession::setPause(bool on) {
    // Lets callers ask for a state without checking the present one, as the break key and follow()
    // do.
    if (on == paused_) return;
    paused_ = on;
    machine_.setPaused(on);
    setTitle();
}

// A close of the window.
void WindowSession::halt() { follow(halt_.request(RealtimePlatform::steadyClockNs())); }

void WindowSession::follow(HaltPolicy::Next next) {
    switch (next) {
    case HaltPolicy::Next::haltShow:
        // A paused show is set running first, so that it can get to the halt request.
        setPause(false);
        machine_.requestHalt();
        break;
    // Does not return, so control cannot fall into the cases below.
    case HaltPolicy::Next::leaveNow: leaveNow();
    case HaltPolicy::Next::close: // the loop ends
    case HaltPolicy::Next::carryOn: break;
    }
}

// The show does not halt: the window's place kept, the sound device released, and the end.
void WindowSession::leaveNow() {
    keepPlacement();
    armReleaseLimit();
    setLiveMachine(nullptr);
    machine_.stopAudio();
    view_.close();
    SDL_Quit();
    // Skips destructors: a normal exit would come to the join in ~WindowSession() and wait for a
    // show that does not halt.
    std::_Exit(leftBehindExitCode);
}

void WindowSession::screenshot() {
    const BlinkPhase phase = visiblePhase(*screen_, blinkPhaseAt(machine_.clockNs()));
    const std::string note = saveScreenshot(options_.recordDirectory, *screen_, phase);
    std::fprintf(stderr, "qx-ends: %s\n", note.c_str());
}

void WindowSession::keepPlacement() {
    // In fullscreen this changes nothing, so the callback gets the last place the window had as a
    // window.
    view_.noteWindowedPlacement();
    if (options_.geometryChanged) options_.geometryChanged(view_.windowedPlacement());
}

} // namespace qx

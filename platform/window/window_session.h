// SPDX-License-Identifier: MIT
// One run of the show in the window: the main thread's loop.  It owns SDL (events and
// drawing); the show runs on its own thread against the real-time platform, and the audio
// thread is the timer interrupt.  Each turn sleeps until an event, the next blink change,
// the next frame slot, the pointer's hiding or the end of the halt grace, then handles the
// events, follows the halt policy and draws the newest screen (at most 70 times a second).
#pragma once

#include "machine/platform.h"
#include "platform/halt/halt_policy.h"
#include "platform/realtime/realtime_platform.h"
#include "platform/render/renderer.h"
#include "platform/window/window_backend.h"
#include "platform/window/window_keys.h"
#include "platform/window/window_recording.h"
#include "platform/window/window_view.h"

#include <SDL.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>

namespace qx {

class WindowSession {
public:
    WindowSession(ShowBody showBody, const WindowOptions& options);
    WindowSession(const WindowSession&) = delete;
    WindowSession& operator=(const WindowSession&) = delete;
    ~WindowSession();

    // Opens the window; false with `error` when SDL cannot.
    bool open(std::string& error);
    // Runs the show to its end (or until it is left behind) and returns its exit code.
    int run();

private:
    void start();
    int waitTimeoutMs() const;
    void handle(const SDL_Event& e);
    void endTurn();
    void drawIfDue();
    void finish();

    void wake();
    void updatePointer();
    void setTitle();
    void setPause(bool on);
    void halt();
    void follow(HaltPolicy::Next next);
    [[noreturn]] void leaveNow();
    void screenshot();
    void keepPlacement();

    ShowBody showBody_;
    const WindowOptions& options_;
    View view_;
    // Live recording (video with sound, or sound alone): what the window shows and the
    // sound as it is played.
    WindowRecording recording_;
    RealtimePlatform machine_;
    std::unique_ptr<VideoState> screen_; // the newest snapshot
    uint64_t generation_ = 0;
    Uint32 wakeEventType_ = 0;
    std::atomic<bool> wakePending_{false};

    // The live controls' state.
    bool paused_ = false;
    int volume_ = 100;
    bool mute_ = false;

    // The show's thread and its end.
    std::thread show_;
    std::atomic<bool> showOver_{false};
    int exitCode_ = 0;
    HaltPolicy halt_;

    // The pointer: hidden over the picture once it rests, and always in fullscreen.
    Uint32 pointerMovedAt_ = 0;
    bool pointerShown_ = true;

    KeyboardReader keyboard_;
    int64_t lastDraw_ = 0; // host time: frames are paced in host time
    BlinkPhase drawnPhase_;
    bool needDraw_ = false;
    bool quitFollowsClose_ = false;
};

} // namespace qx

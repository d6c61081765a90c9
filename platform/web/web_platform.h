// SPDX-License-Identifier: MIT
// The platform for a web page: one thread shared with the browser.  The show's three
// blocking points (sleeping to a deadline, waiting for a key, the idle turn of a poll loop)
// hand control back to the browser through the `yield` function (Asyncify's
// emscripten_sleep in the page), and the page's event handlers, frame callback and audio
// timer call the backend side of this class while the show is paused there.
//
// Nothing here depends on Emscripten: the host clock and the yield are given, so the clock's
// rules can be tested natively.
#pragma once

#include "machine/platform.h"
#include "platform/audio/speaker.h"
#include "platform/render/renderer.h"
#include "platform/render/sharp_scale.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qx {

// The browser gets control back at least this often while the show runs behind.
constexpr int64_t webYieldIntervalNs = 16'000'000;
// A host stall longer than this (a hidden tab) re-anchors the clock.
constexpr int64_t webStallLimitNs = 100'000'000;
// How far the sound is rendered ahead of the host clock: what is queued for the speakers.
constexpr int64_t webAudioLeadNs = 100'000'000;
// Speaker changes sound this long after the show makes them (as in the window).
constexpr int64_t webSpeakerLatencyNs = 20'000'000;

class WebPlatform : public Platform {
public:
    static constexpr int64_t snapshotAtEnd = -1;

    // `hostNowNs`: a steady clock; `yield(ms)`: gives the browser control for about `ms`
    // milliseconds (0: just one turn of its event loop).
    WebPlatform(std::function<int64_t()> hostNowNs, std::function<void(int ms)> yield);

    // ---- the page's side (event handlers, frame and audio callbacks)

    void pushKey(KeyEvent key);
    void pushBreak(); // break pending, and code 3 in the queue

    // Renders the picture into `rgba` (720x400, 4 bytes a pixel) when the snapshot or the
    // blink phase changed since the last call that drew; returns whether it drew.
    bool drawFrame(uint8_t* rgba);

    // Renders the sound that is due: the FM card (with the timer interrupts) and the speaker,
    // up to `webAudioLeadNs` ahead of the host clock, at most `capacity` frames into `stereo`
    // (nullptr: the interrupts run and the sound is dropped, for a page without sound).
    // Returns the number of frames rendered.
    size_t renderAudio(int16_t* stereo, size_t capacity);

    // What the page's test hook reports.
    struct KeyRecord {
        KeyEvent key;
        bool isBreak = false;
        int64_t showTimeNs = 0; // when the show saw it: the end of the wait it ended, or the push
    };
    const std::vector<KeyRecord>& keyLog() const { return keyLog_; }
    // A show time at which the snapshot on display is what the show shows: just before the
    // deadline of the sleep that followed it, or the start of the key wait or poll turn;
    // `snapshotAtEnd` for the picture the show left when it ended.
    int64_t snapshotAtNs() const { return snapshotAtNs_; }
    int64_t drawnAtNs() const { return drawnAtNs_; } // clock time of the last drawing
    int64_t drawnSnapshotAtNs() const { return drawnSnapshotAtNs_; }
    uint8_t mode() const { return shown_->mode; }
    bool waitingForKey() const { return waiting_; }
    int64_t audioFrames() const { return renderedSamples_; }
    int64_t showWorkNs() const { return showWorkNs_; } // host time the show ran between yields
    const std::string& dosOutput() const { return dosOutput_; }
    int64_t clockNs() const { return hostNowNs_() - anchor_; }

    // ---- Platform (the show)
    void sleepUntilNs(int64_t showTimeNs) override;
    int64_t nowNs() override { return clockNs(); }
    bool takeKey(KeyEvent& key) override;
    int64_t waitForKey(int64_t showTimeNs) override;
    int64_t idle(int64_t showTimeNs) override;
    bool takeBreak() override;
    bool haltRequested() override { return false; }
    void present(const VideoState& video, int64_t showTimeNs) override;
    void speaker(uint16_t hz, int64_t showTimeNs) override;
    void dosWrite(std::string_view text) override;
    void keyWaitBegins(int64_t showTimeNs) override;
    void showEnded(int exitCode) override;

    // Called once the show is over, with its exit code.
    std::function<void(int)> onShowEnded;

private:
    void yieldNow(int ms);
    void keysSeenAt(int64_t showTimeNs); // keys pushed during a wait: seen when it ended
    void waitBegins(int64_t snapshotAtNs);

    std::function<int64_t()> hostNowNs_;
    std::function<void(int)> yield_;
    int64_t anchor_ = 0;    // show time t is due at host time anchor_ + t
    int64_t lastYield_ = 0; // host time
    int64_t showWorkNs_ = 0;

    std::deque<KeyEvent> keys_;
    bool breakPending_ = false;
    bool waiting_ = false;
    size_t keysBeforeWait_ = 0; // key log entries that came before the current wait
    std::vector<KeyRecord> keyLog_;

    std::unique_ptr<VideoState> shown_;
    uint64_t generation_ = 1;
    bool presented_ = false; // a new snapshot came, and no wait has followed it yet
    int64_t snapshotAtNs_ = 0;
    uint64_t drawnGeneration_ = 0;
    BlinkPhase drawnPhase_;
    int64_t drawnAtNs_ = -1;
    int64_t drawnSnapshotAtNs_ = 0;
    std::vector<uint8_t> rgb_; // the renderer's picture at its own size
    SharpScaler widen_;        // mode 13h's 320x200 into the 720x400 frame

    std::vector<ToneChange> tones_;
    SpeakerSynth synth_;
    int64_t audioStartNs_ = 0; // host time of audio sample 0
    int64_t renderedSamples_ = 0;
    ToneTimeline toneTimeline_{webSpeakerLatencyNs};
    std::string dosOutput_;
};

// Runs the show on the browser platform the page made (the page's main()); returns its
// exit code once the exit chain has run.
int runWebShow(ShowBody body, WebPlatform& platform);

} // namespace qx

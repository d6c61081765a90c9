// SPDX-License-Identifier: MIT
#include "platform/web/web_platform.h"

#include "machine/machine.h"
#include "machine/pc.h"

#include <algorithm>
#include <cstdio>

namespace qx {

// All three host times start at the same instant, so clockNs() begins near 0 and the first stretch
// of show work is measured from here. The picture starts as the DOS prompt with generation_ at 1
// and drawnGeneration_ at 0, so the first drawFrame draws even if the show has presented nothing.
WebPlatform::WebPlatform(std::function<int64_t()> hostNowNs, std::function<void(int ms)> yield)
    : hostNowNs_(std::move(hostNowNs)), yield_(std::move(yield)),
      shown_(std::make_unique<VideoState>(dosPromptScreen())) {
    widen_.setup(vgaPixelsWide, vgaPixelsHigh, textPixelsWide, textPixelsHigh);
    anchor_ = hostNowNs_();
    lastYield_ = anchor_;
    audioStartNs_ = anchor_;
}

// ---------------------------------------------------------------- the page's side

void WebPlatform::pushKey(KeyEvent key) {
    keys_.push_back(key);
    // The push time is provisional: if a key wait or idle turn is in progress, keysSeenAt replaces
    // it with the time that wait ended.
    keyLog_.push_back({key, false, clockNs()});
}

// The queued code 3 is what ends a waitForKey in progress, as that loop tests only keys_.
// takeBreak clears the flag but leaves the code in the queue.
void WebPlatform::pushBreak() {
    breakPending_ = true;
    keys_.push_back(KeyEvent{3, 0});
    keyLog_.push_back({KeyEvent{3, 0}, true, clockNs()});
}

bool WebPlatform::drawFrame(uint8_t* rgba) {
    const int64_t now = clockNs();
    // Mode 13h gets a constant phase, so blink changes alone never cause a redraw there.
    const BlinkPhase phase = shown_->mode == modeVga ? BlinkPhase{} : blinkPhaseAt(now);
    if (generation_ == drawnGeneration_ && phase == drawnPhase_) return false;
    // The renderer's video frame (renderVideoFrame), written straight into the RGBA buffer.
    if (shown_->mode == modeVga) {
        rgb_.resize(size_t(vgaPixelsWide) * vgaPixelsHigh * 3);
        renderVga(*shown_, rgb_.data());
        widen_.scaleRows(rgb_.data(), 0, textPixelsHigh,
                         [rgba](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
                             uint8_t* p = rgba + (size_t(y) * textPixelsWide + size_t(x)) * 4;
                             p[0] = r;
                             p[1] = g;
                             p[2] = b;
                             p[3] = 255;
                         });
    } else {
        rgb_.resize(size_t(textPixelsWide) * textPixelsHigh * 3);
        renderText(*shown_, phase, rgb_.data());
        const uint8_t* rgb = rgb_.data();
        uint8_t* out = rgba;
        for (size_t i = 0; i < size_t(textPixelsWide) * textPixelsHigh; ++i, rgb += 3, out += 4) {
            out[0] = rgb[0];
            out[1] = rgb[1];
            out[2] = rgb[2];
            out[3] = 255;
        }
    }
    drawnGeneration_ = generation_;
    drawnPhase_ = phase;
    drawnAtNs_ = now;
    drawnSnapshotAtNs_ = snapshotAtNs_;
    return true;
}

size_t WebPlatform::renderAudio(int16_t* stereo, size_t capacity) {
    const int64_t host = hostNowNs_();
    // Whatever `capacity` cuts off stays due at the next call, because renderedSamples_ advances
    // only by the frames rendered.
    int64_t due = audioSampleAt(host - audioStartNs_ + webAudioLeadNs) - renderedSamples_;
    // The limit is 200 ms of samples, the 100 ms lead plus the 100 ms stall. With the lead full, a
    // 150 ms gap is caught up, while a 250 ms gap moves audioStartNs_ so that nothing is due now.
    if (due > audioSampleAt(webStallLimitNs + webAudioLeadNs)) {
        // The page was held up (a hidden tab): carry on from here; the sound skips the gap.
        audioStartNs_ = host + webAudioLeadNs - audioSampleNs(renderedSamples_);
        due = 0;
    }
    const size_t frames = size_t(std::clamp<int64_t>(due, 0, int64_t(capacity)));
    if (frames == 0) return 0;
    // Tones must be placed before the list is cleared. Without a buffer they are dropped, so the
    // list does not grow on a page without sound.
    if (stereo != nullptr) toneTimeline_.place(tones_, renderedSamples_, clockNs(), frames, synth_);
    tones_.clear();
    runAudioClock(stereo, frames);
    if (stereo != nullptr) synth_.mix(stereo, frames, renderedSamples_);
    renderedSamples_ += int64_t(frames);
    return frames;
}

// ---------------------------------------------------------------- clock

void WebPlatform::yieldNow(int ms) {
    // lastYield_ holds the time the previous yield returned, so the difference is the show's own
    // running time, without the browser's.
    showWorkNs_ += hostNowNs_() - lastYield_;
    yield_(ms);
    lastYield_ = hostNowNs_();
}

void WebPlatform::waitBegins(int64_t snapshotAtNs) {
    // Only the first wait after a new picture stamps it; later waits on the same picture leave the
    // time alone.
    if (presented_) snapshotAtNs_ = snapshotAtNs;
    presented_ = false;
}

void WebPlatform::sleepUntilNs(int64_t showTimeNs) {
    waitBegins(showTimeNs - 1000);
    int64_t now = hostNowNs_();
    const int64_t deadline = anchor_ + showTimeNs;
    // Arriving at a 1000 ms deadline 150 ms late moves the anchor by 150 ms, so clockNs() reads
    // 1000 ms again. At 50 ms late the anchor stays, and the show catches up through shorter
    // sleeps.
    if (now - deadline > webStallLimitNs) {
        // The host stalled: carry on from here rather than rushing through the backlog.
        anchor_ = now - showTimeNs;
    }
    while (now < deadline) {
        // Whole milliseconds, rounded down (the browser's timers come late rather than
        // early), and at least one: a deadline is met to within a millisecond and the timer's
        // lateness, and the error never adds up.
        yieldNow(std::max(1, int((deadline - now) / 1'000'000)));
        now = hostNowNs_();
    }
    // A show running behind still lets the browser draw and take keys.
    if (now - lastYield_ >= webYieldIntervalNs) yieldNow(0);
}

void WebPlatform::keysSeenAt(int64_t showTimeNs) {
    for (size_t i = keysBeforeWait_; i < keyLog_.size(); ++i) keyLog_[i].showTimeNs = showTimeNs;
    keysBeforeWait_ = keyLog_.size();
}

// Returns at once if a key is already queued, and leaves the key there for takeKey.
int64_t WebPlatform::waitForKey(int64_t showTimeNs) {
    waitBegins(showTimeNs);
    keysBeforeWait_ = keyLog_.size();
    while (keys_.empty()) yieldNow(4);
    // The result is never before the time the show passed in, even if the clock is still behind
    // it.
    const int64_t at = std::max(showTimeNs, clockNs());
    keysSeenAt(at);
    return at;
}

int64_t WebPlatform::idle(int64_t showTimeNs) {
    waitBegins(showTimeNs);
    keysBeforeWait_ = keyLog_.size();
    // An empty queue costs one short yield per turn, which keeps a poll loop from spinning. With
    // keys waiting, the show goes on without a pause until the yield interval has passed.
    if (keys_.empty()) {
        yieldNow(1);
    } else if (hostNowNs_() - lastYield_ >= webYieldIntervalNs) {
        yieldNow(0);
    }
    const int64_t at = std::max(showTimeNs, clockNs());
    keysSeenAt(at);
    return at;
}

bool WebPlatform::takeKey(KeyEvent& key) {
    if (keys_.empty()) return false;
    key = keys_.front();
    keys_.pop_front();
    waiting_ = false;
    return true;
}

bool WebPlatform::takeBreak() {
    const bool pending = breakPending_;
    breakPending_ = false;
    return pending;
}

void WebPlatform::keyWaitBegins(int64_t) { waiting_ = true; }

// ---------------------------------------------------------------- screen, speaker, DOS

void WebPlatform::present(const VideoState& video, int64_t showTimeNs) {
    // An unchanged picture leaves generation_ and presented_ alone, so it causes no redraw and
    // keeps its snapshot time.
    if (sameOnDisplay(video, *shown_)) return;
    (void)showTimeNs; // the wait that follows says when this is on display
    *shown_ = video;
    presented_ = true;
    ++generation_;
}

// Changes wait here with their show times until renderAudio places them on the sample timeline.
void WebPlatform::speaker(uint16_t hz, int64_t showTimeNs) { tones_.push_back({showTimeNs, hz}); }

void WebPlatform::dosWrite(std::string_view text) {
    dosOutput_.append(text);
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

void WebPlatform::showEnded(int exitCode) {
    waiting_ = false;
    if (presented_) snapshotAtNs_ = snapshotAtEnd; // drawn after the last wait
    presented_ = false;
    // Called last, so the page's handler finds the final snapshot time and waiting state already
    // set.
    if (onShowEnded) onShowEnded(exitCode);
}

// The body gets the same prompt screen that the constructor put on display, and runs on the
// calling thread until it returns.
int runWebShow(ShowBody body, WebPlatform& platform) { return body(platform, dosPromptScreen()); }

} // namespace qx

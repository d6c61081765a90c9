// SPDX-License-Identifier: MIT
// The PC speaker as a sound: timer channel 2's square wave, mixed into a stereo stream at
// exact sample positions from time-stamped tone changes.
//
// The wave is what an AC-coupled speaker makes of the timer's output: +level for the first
// half of each period, -level for the second, and rest (0) while the speaker is off, so a
// 2 ms click at 200 Hz is a single 2 ms pulse.  Each sample is the wave's exact average
// over the sample's interval, then two gentle low-pass stages round the edges the way a
// small speaker does; the result is band-limited and stays well below full scale.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

namespace qx {

class SpeakerSynth {
public:
    explicit SpeakerSynth(uint32_t rate = 49716);

    // From sample `atSample` on, a tone of `hz` (0 = off).  The pitch follows the timer's
    // divisor rule: the speaker sounds 1,193,182 / (1,193,181 div hz) Hz.  Changes come in
    // time order; one that is earlier than the previous one takes effect with it.
    void setTone(int64_t atSample, uint16_t hz);

    // Adds the speaker to `frames` stereo frames that start at sample `firstSample`.
    // Changes that fall before `firstSample` take effect at its start.  A speaker at rest
    // (off, its filter settled, no change waiting) adds nothing and costs nothing.
    void mix(int16_t* stereo, size_t frames, int64_t firstSample);

    // Peak level of the wave before filtering, in sample units.
    static constexpr double level = 6000.0;

private:
    struct Change {
        int64_t atSample;
        uint16_t hz;
    };
    void apply(uint16_t hz);
    double next(); // the wave's average over the next sample interval

    uint32_t rate_;
    std::deque<Change> changes_;
    int64_t lastChange_ = INT64_MIN;
    bool on_ = false;
    double period_ = 0; // samples
    double phase_ = 0;  // position in the period, samples
    double smoothing_;  // coefficient of each low-pass stage
    double stage1_ = 0;
    double stage2_ = 0;
};

// A change of the speaker's tone, stamped with the show time it was asked at.
struct ToneChange {
    int64_t showTimeNs;
    uint16_t hz;
};

// Puts tone changes stamped in show time onto the stream of rendered samples: show time t
// sounds at sample offset + t, a fixed latency ahead of what is being rendered.  The
// mapping is set once and kept, so the distance between two changes is exact; it is set
// again only when a change would fall into samples already rendered, or half a second
// ahead of them (the device stalled, or its clock drifted that far).
class ToneTimeline {
public:
    explicit ToneTimeline(int64_t latencyNs) : latencyNs_(latencyNs) {}

    // Hands `changes` to `synth` before `frames` frames are rendered from sample
    // `renderedSamples` on, with the show clock at `nowNs`.
    void place(const std::vector<ToneChange>& changes, int64_t renderedSamples, int64_t nowNs,
               size_t frames, SpeakerSynth& synth);

private:
    int64_t latencyNs_;
    bool mapped_ = false;
    int64_t offset_ = 0; // sample = offset_ + show time in samples
};

} // namespace qx

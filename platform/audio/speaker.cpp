// SPDX-License-Identifier: MIT
#include "platform/audio/speaker.h"

#include "machine/pc.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qx {

namespace {
// One less than the header's 1,193,182 Hz timer input, so a tone that divides that input exactly
// gets the next lower divisor.
constexpr uint32_t divisorBase = 1193181; // the show computes its divisor from this
constexpr double cornerHz = 7000.0;       // each low-pass stage
} // namespace

// A rate of 0 falls back to audioRateHz, which keeps the exponent's division valid. At 49,716 Hz
// the coefficient is about 0.59.
SpeakerSynth::SpeakerSynth(uint32_t rate)
    : rate_(rate == 0 ? audioRateHz : rate),
      smoothing_(1.0 - std::exp(-2.0 * std::numbers::pi * cornerHz / double(rate_))) {}

void SpeakerSynth::setTone(int64_t atSample, uint16_t hz) {
    // Keeps changes_ in time order, which mix() relies on because it looks only at the front.
    atSample = std::max(atSample, lastChange_);
    lastChange_ = atSample;
    changes_.push_back({atSample, hz});
}

void SpeakerSynth::apply(uint16_t hz) {
    if (hz == 0) {
        on_ = false;
        return;
    }
    // Below 19 Hz the divisor would not fit 16 bits; the show never asks for that, and
    // the timer would count 65,536 then.
    const uint32_t divisor = std::min<uint32_t>(divisorBase / hz, pitStandardDivisor);
    // For 200 Hz the divisor is 1193181 / 200 = 5965, giving a period of about 248.54 samples at
    // 49,716 Hz.
    const double period = double(divisor) * double(rate_) / double(pitInputHz);
    if (on_) {
        // A tone already sounding changes pitch where it stands in its period.
        phase_ = phase_ / period_ * period;
    } else {
        phase_ = 0; // the output goes high when the gate opens
    }
    period_ = period;
    on_ = true;
}

double SpeakerSynth::next() {
    if (!on_) return 0.0;
    const double half = period_ / 2;
    double remaining = 1.0;
    double sum = 0.0;
    // Walks one sample interval from edge to edge, adding high time and subtracting low time. With
    // a half period of 124.27 and a phase of 124, that is 0.27 - 0.73 = -0.46.
    while (remaining > 0) {
        const bool high = phase_ < half;
        const double edge = high ? half : period_;
        const double step = std::min(edge - phase_, remaining);
        sum += high ? step : -step;
        phase_ += step;
        remaining -= step;
        if (phase_ >= period_) phase_ -= period_;
    }
    return sum;
}

void SpeakerSynth::mix(int16_t* stereo, size_t frames, int64_t firstSample) {
    // The exact comparisons with zero work because the loop below snaps both stages to zero once
    // the tail has faded.
    if (!on_ && changes_.empty() && stage1_ == 0 && stage2_ == 0) return;
    for (size_t i = 0; i < frames; ++i) {
        const int64_t s = firstSample + int64_t(i);
        // Several changes due by the same sample are applied in order, so the last one decides the
        // tone.
        while (!changes_.empty() && changes_.front().atSample <= s) {
            apply(changes_.front().hz);
            changes_.pop_front();
        }
        const double x = next() * level;
        stage1_ += smoothing_ * (x - stage1_);
        stage2_ += smoothing_ * (stage1_ - stage2_);
        if (!on_ && std::abs(stage2_) < 1e-3) stage1_ = stage2_ = 0; // no denormal tails
        const int add = int(std::lround(stage2_));
        for (int c = 0; c < 2; ++c) {
            const int v = stereo[2 * i + size_t(c)] + add;
            stereo[2 * i + size_t(c)] = int16_t(std::clamp(v, -32768, 32767));
        }
    }
}

void ToneTimeline::place(const std::vector<ToneChange>& changes, int64_t renderedSamples,
                         int64_t nowNs, size_t frames, SpeakerSynth& synth) {
    // Chooses the offset so that a change stamped nowNs lands latencyNs_ after the first sample
    // about to be rendered.
    auto mapNow = [&] {
        offset_ = renderedSamples + audioSampleAt(latencyNs_) - audioSampleAt(nowNs);
    };
    if (changes.empty()) return;
    if (!mapped_) {
        mapNow();
        mapped_ = true;
    }
    for (const ToneChange& c : changes) {
        int64_t at = offset_ + audioSampleAt(c.showTimeNs);
        // A new mapping also holds for the changes that follow. One older than the latency can
        // still land before renderedSamples, and mix() then applies it at its first frame.
        if (at < renderedSamples || at > renderedSamples + audioRateHz / 2 + int64_t(frames)) {
            mapNow();
            at = offset_ + audioSampleAt(c.showTimeNs);
        }
        synth.setTone(at, c.hz);
    }
}

} // namespace qx

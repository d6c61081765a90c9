// SPDX-License-Identifier: MIT
// The speaker's sound: exact timing and length of every click, pitch by the timer's
// divisor, a moderate band-limited level; and the real-time path through a sound device
// (SDL's disk driver) keeping each click's length and spacing.
#include "machine/pc.h"
#include "platform/audio/audio_output.h"
#include "platform/audio/speaker.h"
#include "platform/realtime/realtime_platform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <unistd.h>
#include <vector>

namespace qx {
namespace {

constexpr int rate = 49716;

// Runs of samples above half the level: (first sample, length).
struct Pulse {
    size_t start, length;
};
std::vector<Pulse> pulses(const std::vector<int16_t>& stereo, int channel, double threshold) {
    std::vector<Pulse> out;
    const size_t frames = stereo.size() / 2;
    for (size_t i = 0; i < frames;) {
        if (std::abs(stereo[2 * i + size_t(channel)]) < threshold) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j < frames && std::abs(stereo[2 * j + size_t(channel)]) >= threshold) ++j;
        out.push_back({i, j - i});
        i = j;
    }
    return out;
}

TEST(SpeakerSynth, ClicksKeepTheirLengthWhereverTheBlocksFall) {
    // Ten 2 ms clicks of 200 Hz, 37 ms apart, rendered in blocks of awkward sizes.
    SpeakerSynth synth(rate);
    const int64_t twoMs = rate * 2 / 1000; // 99 samples
    std::vector<int64_t> starts;
    for (int k = 0; k < 10; ++k) {
        const int64_t at = 1000 + k * (rate * 37 / 1000);
        starts.push_back(at);
        synth.setTone(at, 200);
        synth.setTone(at + twoMs, 0);
    }
    std::vector<int16_t> out(size_t(rate) * 2, 0);
    const size_t blocks[] = {1, 511, 77, 1024, 3};
    size_t done = 0;
    for (int b = 0; done < out.size() / 2; ++b) {
        const size_t n = std::min(blocks[b % 5], out.size() / 2 - done);
        synth.mix(out.data() + 2 * done, n, int64_t(done));
        done += n;
    }
    const auto found = pulses(out, 0, SpeakerSynth::level / 2);
    ASSERT_EQ(found.size(), 10u);
    for (size_t k = 0; k < found.size(); ++k) {
        // A 2 ms pulse (shorter than half the 5 ms period: one high half only), its edges
        // rounded by the low-pass by at most a sample or two.
        EXPECT_NEAR(double(found[k].start), double(starts[k]), 2.0) << k;
        EXPECT_NEAR(double(found[k].length), double(twoMs), 2.0) << k;
        EXPECT_GT(out[2 * (found[k].start + 50)], 0) << "positive pulse";
        EXPECT_EQ(out[2 * found[k].start], out[2 * found[k].start + 1]) << "both channels";
    }
    // Moderate and band-limited: the peak stays well under full scale, and no sample
    // jumps by more than the low-pass lets through.
    int peak = 0, jump = 0;
    for (size_t i = 1; i < out.size() / 2; ++i) {
        peak = std::max(peak, std::abs(int(out[2 * i])));
        jump = std::max(jump, std::abs(out[2 * i] - out[2 * i - 2]));
    }
    EXPECT_LT(peak, 9000);
    EXPECT_LT(jump, int(SpeakerSynth::level * 0.75));
    // Silence between clicks is exact silence.
    EXPECT_EQ(out[2 * (starts[1] - 200)], 0);
}

TEST(SpeakerSynth, PitchFollowsTheDivisorRuleAndMixesIntoExistingSound) {
    struct Case {
        uint16_t hz;
        double sounds; // 1,193,182 / (1,193,181 div hz)
    };
    for (const Case c :
         {Case{200, 1193182.0 / 5965}, Case{896, 1193182.0 / 1331}, Case{19, 1193182.0 / 62799}}) {
        SpeakerSynth synth(rate);
        synth.setTone(0, c.hz);
        std::vector<int16_t> out(size_t(rate) * 2 * 2, 100); // 2 s over a constant 100
        synth.mix(out.data(), out.size() / 2, 0);
        // Count rising zero crossings around the 100 offset over the 2 s.
        int rises = 0;
        for (size_t i = 1; i < out.size() / 2; ++i)
            rises += out[2 * i - 2] < 100 && out[2 * i] >= 100;
        EXPECT_NEAR(rises / 2.0, c.sounds, 1.0) << c.hz;
    }
    // A change of pitch while sounding continues the wave; off then silences it.
    SpeakerSynth synth(rate);
    synth.setTone(0, 1000);
    synth.setTone(rate / 10, 2000);
    synth.setTone(rate / 5, 0);
    std::vector<int16_t> out(size_t(rate) * 2 * 3 / 10, 0);
    synth.mix(out.data(), out.size() / 2, 0);
    EXPECT_EQ(out[2 * size_t(rate / 5 + 100)], 0);
    // 0.1 s of 1 kHz and 0.1 s of 2 kHz: 200 and 400 half-waves, the change mid-wave.
    EXPECT_NEAR(double(pulses(out, 0, SpeakerSynth::level / 2).size()), 600.0, 1.0);
}

TEST(SpeakerSynth, LateChangesTakeEffectAtOnceAndKeepTheirOrder) {
    SpeakerSynth synth(rate);
    std::vector<int16_t> out(2000, 0);
    synth.mix(out.data(), 500, 0);
    synth.setTone(100, 200); // already rendered: sounds from the next sample
    synth.setTone(50, 0);    // earlier than the previous change: taken with it
    synth.setTone(700, 200);
    synth.mix(out.data() + 1000, 500, 500);
    const auto found = pulses(out, 0, SpeakerSynth::level / 2);
    ASSERT_FALSE(found.empty());
    EXPECT_NEAR(double(found[0].start), 700.0, 2.0); // the on and off at 500 cancel out
}

TEST(RateConverter, KeepsTheRateExactAndTheWaveClean) {
    // 10 s of a 1 kHz sine at 49,716 Hz in pieces of awkward sizes, to 48 kHz.
    RateConverter converter(rate, 48000);
    std::vector<int16_t> out;
    const size_t total = size_t(rate) * 10;
    std::vector<int16_t> piece;
    size_t done = 0;
    for (size_t k = 0; done < total; ++k) {
        const size_t n = std::min<size_t>((k * 37) % 300 + 1, total - done);
        piece.resize(2 * n);
        for (size_t i = 0; i < n; ++i) {
            const double v = 10000 * std::sin(2 * M_PI * 1000 * double(done + i) / rate);
            piece[2 * i] = int16_t(std::lround(v));
            piece[2 * i + 1] = int16_t(-std::lround(v));
        }
        converter.push(piece.data(), n, out);
        done += n;
    }
    // Every input frame is used: no drift, whatever the pieces.
    EXPECT_NEAR(double(out.size() / 2), double(total) * 48000 / rate, 3.0);
    // Output frame j is the sine at time j / 48000 (the converter starts one frame in).
    double worst = 0;
    for (size_t j = 100; j < out.size() / 2 - 100; j += 7) {
        const double want = 10000 * std::sin(2 * M_PI * 1000 * double(j) / 48000);
        worst = std::max(worst, std::abs(out[2 * j] - want));
        EXPECT_EQ(out[2 * j + 1], -out[2 * j]) << "channels kept apart";
    }
    EXPECT_LT(worst, 60.0); // better than -44 dB against the signal
}

TEST(RateConverter, RoundsAsTheLibraryDoes) {
    // Halves go away from zero, and the range is clamped after rounding.
    const float edges[] = {0.0f,        0.5f,         -0.5f,    1.5f,     -1.5f,      2.5f,
                           0.49999997f, -0.49999997f, 32766.5f, 32767.4f, 32767.5f,   40000.0f,
                           -32767.5f,   -32768.5f,    -1e9f,    1e9f,     12345.499f, -12345.501f};
    for (const float y : edges) {
        EXPECT_EQ(roundToSample(y), int16_t(std::clamp(std::lround(y), -32768L, 32767L))) << y;
    }
    // Every value a quarter apart, and the neighbours of each half.
    for (int q = -140000; q <= 140000; ++q) {
        const float y = float(q) / 4;
        for (const float v : {y, std::nextafter(y, 1e9f), std::nextafter(y, -1e9f)}) {
            ASSERT_EQ(roundToSample(v), int16_t(std::clamp(std::lround(v), -32768L, 32767L))) << v;
        }
    }
}

TEST(RateConverter, SilenceBetweenSoundsGivesWhatTheFullComputationGives) {
    // A tone, a long silence in small pieces (the converter's short cut), the tone again;
    // the same signal in one piece takes the full computation.
    std::vector<int16_t> signal;
    for (int i = 0; i < 30000; ++i) {
        const bool sounding = i < 3000 || i >= 25000;
        const auto v = sounding ? int16_t(std::lround(8000 * std::sin(i * 0.05))) : int16_t(0);
        signal.push_back(v);
        signal.push_back(int16_t(-v));
    }
    RateConverter whole(rate, 48000), pieces(rate, 48000);
    std::vector<int16_t> expected, got;
    whole.push(signal.data(), signal.size() / 2, expected);
    for (size_t at = 0; at < signal.size() / 2; at += 128) {
        const size_t n = std::min<size_t>(128, signal.size() / 2 - at);
        pieces.push(signal.data() + 2 * at, n, got);
    }
    EXPECT_EQ(got, expected);
}

// The real-time platform through a sound device: SDL's disk driver writes what the device
// would play to a file.  Each click is time-stamped by the show clock and must come out
// 2 ms long and at its spacing, however the device's buffers fall.
TEST(RealtimeSound, ClicksReachTheDeviceWithTheirLengthAndSpacing) {
    const auto file = std::filesystem::temp_directory_path() /
                      ("qx_audio_test_" + std::to_string(::getpid()) + ".raw");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", file.c_str(), 1);
    resetPcHardware();
    const int deviceRate = 48000; // asked for; the disk driver takes what is asked
    std::vector<int64_t> clickAt;
    {
        RealtimePlatform machine;
        machine.startAudio(true);
        ASSERT_TRUE(machine.audioDeviceOpen()) << "SDL disk audio driver";
        machine.restartClock();
        // Clicks as the typing does them: 200 Hz for 2 ms, at irregular gaps.
        int64_t t = 100'000'000;
        const int64_t gaps[] = {31, 53, 17, 90, 44, 23, 61, 38};
        for (const int64_t gap : gaps) {
            t += gap * 1'000'000;
            machine.sleepUntilNs(t);
            machine.speaker(200, t);
            clickAt.push_back(t);
            t += 2'000'000;
            machine.sleepUntilNs(t);
            machine.speaker(0, t);
        }
        machine.sleepUntilNs(t + 200'000'000);
        machine.stopAudio();
    }
    std::ifstream in(file, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)),
                                  std::istreambuf_iterator<char>());
    in.close();
    std::filesystem::remove(file);
    std::vector<int16_t> stereo(bytes.size() / 2);
    std::memcpy(stereo.data(), bytes.data(), stereo.size() * 2);
    const auto found = pulses(stereo, 0, SpeakerSynth::level / 2);
    ASSERT_EQ(found.size(), clickAt.size());
    const double perNs = deviceRate / 1e9;
    for (size_t k = 0; k < found.size(); ++k) {
        EXPECT_NEAR(double(found[k].length), 2'000'000 * perNs, 3.0) << "click " << k;
        if (k > 0) {
            const double expected = double(clickAt[k] - clickAt[k - 1]) * perNs;
            EXPECT_NEAR(double(found[k].start - found[k - 1].start), expected, 2.0)
                << "gap before click " << k;
        }
    }
}

} // namespace
} // namespace qx

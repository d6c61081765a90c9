// SPDX-License-Identifier: MIT
// The sound device: an SDL audio device at 48 kHz (or the rate the device insists on), fed
// from a 49,716 Hz stereo source through an exact rate converter.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace qx {

// `y` rounded to the nearest sample value, halves away from zero, within the 16-bit range:
// what clamp(lround(y)) gives, without the library call.  The difference of `y` and its
// integer part is exact in single precision for |y| < 2^23.
inline int16_t roundToSample(float y) {
    y = std::clamp(y, -32768.0f, 32767.0f);
    const int whole = int(y); // toward zero
    const float rest = y - float(whole);
    return int16_t(whole + int(rest >= 0.5f) - int(rest <= -0.5f));
}

// Stereo 16-bit rate conversion by cubic (Catmull-Rom) interpolation, its position kept as
// an exact fraction so that N input frames always give N x out / in output frames, give or
// take one: the music keeps its tempo and pitch to the sample.  (SDL 2's audio stream loses
// a little on every piece it is given, which made the sound run about 0.14% fast.)  From
// 49,716 to 48,000 Hz only the inaudible band above 23 kHz folds back.
class RateConverter {
public:
    RateConverter(int inRate, int outRate);
    // Takes `frames` input frames and appends every output frame they complete to `out`.
    // Silent input over silent history gives silent output: only the position moves.
    void push(const int16_t* stereo, size_t frames, std::vector<int16_t>& out);

private:
    void pushSilence(size_t frames, std::vector<int16_t>& out);
    int64_t inRate_, outRate_;
    std::vector<int16_t> input_; // frames not yet passed, interleaved; frame 0 is history
    int64_t position_;           // of the next output frame in input_, in 1/outRate_ frames
    bool historySilent_ = true;  // every frame in input_ is zero
};

class AudioOutput {
public:
    AudioOutput() = default;
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // Opens the device and starts pulling from `render49716`, which fills `frames` stereo
    // frames at 49,716 Hz.  It runs on SDL's audio thread.  False (see error()) when no
    // device can be opened.
    bool open(std::function<void(int16_t* stereo, size_t frames)> render49716);
    void close();
    std::string error() const { return error_; }
    int deviceRate() const { return deviceRate_; }
    int deviceBufferFrames() const { return deviceFrames_; }
    // The level of what the device plays: percent 0..100 and mute (any thread).
    void setVolume(int percent, bool mute) {
        volume_.store(mute ? 0 : std::clamp(percent, 0, 100));
    }

private:
    static void callback(void* self, uint8_t* out, int bytes);
    void fill(uint8_t* out, int bytes);

    std::function<void(int16_t*, size_t)> render_;
    uint32_t device_ = 0;
    std::unique_ptr<RateConverter> converter_;
    std::vector<int16_t> ready_; // converted frames waiting for the device
    size_t readyStart_ = 0;
    bool subsystem_ = false;
    int deviceRate_ = 0;
    int deviceFrames_ = 0;
    std::atomic<int> volume_{100};
    std::string error_;
};

} // namespace qx

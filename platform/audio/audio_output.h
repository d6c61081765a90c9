// The sound device: an SDL audio device at 48 kHz (or the rate the device insists on), fed
// from a 49,716 Hz stereo source through SDL's audio stream, which resamples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace qx {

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

private:
    static void callback(void* self, uint8_t* out, int bytes);
    void fill(uint8_t* out, int bytes);

    std::function<void(int16_t*, size_t)> render_;
    uint32_t device_ = 0;
    void* stream_ = nullptr; // SDL_AudioStream
    bool subsystem_ = false;
    int deviceRate_ = 0;
    int deviceFrames_ = 0;
    std::string error_;
};

} // namespace qx

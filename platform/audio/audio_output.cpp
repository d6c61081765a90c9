// SPDX-License-Identifier: MIT
#include "platform/audio/audio_output.h"

#include <SDL.h>

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace qx {

namespace {
constexpr int sourceRate = 49716;
constexpr int pieceFrames = 128; // the source renders in pieces of this many frames
} // namespace

RateConverter::RateConverter(int inRate, int outRate)
    : inRate_(inRate), outRate_(outRate), input_(2, 0), position_(int64_t(outRate)) {}

namespace {
bool allZero(const int16_t* samples, size_t count) {
    int16_t any = 0;
    for (size_t i = 0; i < count; ++i) any = int16_t(any | samples[i]);
    return any == 0;
}
} // namespace

void RateConverter::pushSilence(size_t frames, std::vector<int16_t>& out) {
    const int64_t available = int64_t(input_.size() / 2) + int64_t(frames);
    // The output positions p with p / outRate_ + 2 < available, each one input step on.
    const int64_t limit = (available - 2) * outRate_;
    const int64_t count = position_ < limit ? (limit - position_ + inRate_ - 1) / inRate_ : 0;
    out.resize(out.size() + size_t(2 * count), 0);
    position_ += count * inRate_;
    const int64_t drop = std::max<int64_t>(0, position_ / outRate_ - 1);
    input_.assign(size_t(2 * (available - drop)), 0);
    position_ -= drop * outRate_;
    historySilent_ = true;
}

void RateConverter::push(const int16_t* stereo, size_t frames, std::vector<int16_t>& out) {
    if (historySilent_ && allZero(stereo, 2 * frames)) {
        pushSilence(frames, out);
        return;
    }
    input_.insert(input_.end(), stereo, stereo + 2 * frames);
    const int64_t available = int64_t(input_.size() / 2);
    // Output frame at position i + f needs input frames i - 1 .. i + 2.  The position is
    // stepped as whole frames and a remainder, without a division per frame.
    const int64_t limit = (available - 2) * outRate_;
    const int64_t count = position_ < limit ? (limit - position_ + inRate_ - 1) / inRate_ : 0;
    const size_t first = out.size();
    out.resize(first + size_t(2 * count));
    int16_t* to = out.data() + first;
    int64_t i = position_ / outRate_;
    int64_t rest = position_ % outRate_;
    const int16_t* in = input_.data();
    for (int64_t k = 0; k < count; ++k) {
        const float f = float(rest) / float(outRate_);
        for (int c = 0; c < 2; ++c) {
            const float p0 = in[2 * (i - 1) + c], p1 = in[2 * i + c];
            const float p2 = in[2 * (i + 1) + c], p3 = in[2 * (i + 2) + c];
            const float y =
                p1 +
                0.5f * f *
                    (p2 - p0 + f * (2 * p0 - 5 * p1 + 4 * p2 - p3 + f * (3 * (p1 - p2) + p3 - p0)));
            *to++ = roundToSample(y);
        }
        rest += inRate_;
        while (rest >= outRate_) {
            rest -= outRate_;
            ++i;
        }
    }
    position_ += count * inRate_;
    // Keep one frame of history before the next output's position.
    const int64_t drop = std::max<int64_t>(0, position_ / outRate_ - 1);
    input_.erase(input_.begin(), input_.begin() + 2 * drop);
    position_ -= drop * outRate_;
    historySilent_ = allZero(input_.data(), input_.size());
}

namespace {

// ALSA prints its own complaints on standard error (a dozen lines when there is no sound
// card) before SDL reports the failure in one line; those go nowhere.
extern "C" void quietAlsa(const char*, int, const char*, int, const char*, ...) {}

void silenceAlsaDiagnostics() {
    static bool done = false;
    if (done) return;
    done = true;
    // Loaded and kept: SDL loads this same copy when it picks the ALSA driver.
    void* alsa = dlopen("libasound.so.2", RTLD_LAZY);
    if (alsa == nullptr) return;
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    using SetHandler = int (*)(Handler);
    if (auto* set = reinterpret_cast<SetHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(quietAlsa);
}

} // namespace

AudioOutput::~AudioOutput() { close(); }

bool AudioOutput::open(std::function<void(int16_t*, size_t)> render49716) {
    close();
    error_.clear();
    silenceAlsaDiagnostics();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
        error_ = SDL_GetError();
        return false;
    }
    subsystem_ = true;
    render_ = std::move(render49716);
    SDL_AudioSpec want{};
    want.freq = 48000;
    want.format = AUDIO_S16SYS;
    want.channels = 2;
    want.samples = 240; // 5 ms at 48 kHz: keeps the speaker's latency small
    want.callback = &AudioOutput::callback;
    want.userdata = this;
    SDL_AudioSpec have{};
    device_ = SDL_OpenAudioDevice(nullptr, 0, &want, &have, SDL_AUDIO_ALLOW_FREQUENCY_CHANGE);
    if (device_ == 0) {
        error_ = SDL_GetError();
        close();
        return false;
    }
    deviceRate_ = have.freq;
    deviceFrames_ = have.samples;
    converter_ = std::make_unique<RateConverter>(sourceRate, have.freq);
    ready_.clear();
    readyStart_ = 0;
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void AudioOutput::close() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_); // waits for a running callback
        device_ = 0;
    }
    converter_.reset();
    if (subsystem_) {
        SDL_QuitSubSystem(SDL_INIT_AUDIO);
        subsystem_ = false;
    }
    render_ = nullptr;
}

void AudioOutput::callback(void* self, uint8_t* out, int bytes) {
    static_cast<AudioOutput*>(self)->fill(out, bytes);
}

void AudioOutput::fill(uint8_t* out, int bytes) {
    // The device asked for S16 stereo and gets it (SDL converts if it must).
    const size_t wanted = size_t(bytes) / 4;
    int16_t piece[pieceFrames * 2];
    while ((ready_.size() - readyStart_) / 2 < wanted) {
        render_(piece, pieceFrames);
        converter_->push(piece, pieceFrames, ready_);
    }
    if (const int volume = volume_.load(); volume < 100) {
        // Scaled on the way out; what the converter holds stays at full level.
        int16_t* from = ready_.data() + readyStart_;
        for (size_t i = 0; i < wanted * 2; ++i) from[i] = int16_t(int(from[i]) * volume / 100);
    }
    std::memcpy(out, ready_.data() + readyStart_, wanted * 4);
    readyStart_ += wanted * 2;
    if (readyStart_ > 8192) {
        ready_.erase(ready_.begin(), ready_.begin() + ptrdiff_t(readyStart_));
        readyStart_ = 0;
    }
    if (size_t(bytes) > wanted * 4) std::memset(out + wanted * 4, 0, size_t(bytes) - wanted * 4);
}

} // namespace qx

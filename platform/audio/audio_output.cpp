#include "platform/audio/audio_output.h"

#include <SDL.h>

#include <vector>

namespace qx {

namespace {
constexpr int sourceRate = 49716;
constexpr int pieceFrames = 256; // the source renders in pieces of this many frames
} // namespace

AudioOutput::~AudioOutput() { close(); }

bool AudioOutput::open(std::function<void(int16_t*, size_t)> render49716) {
    close();
    error_.clear();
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
    stream_ = SDL_NewAudioStream(AUDIO_S16SYS, 2, sourceRate, have.format, have.channels, have.freq);
    if (stream_ == nullptr) {
        error_ = SDL_GetError();
        close();
        return false;
    }
    SDL_PauseAudioDevice(device_, 0);
    return true;
}

void AudioOutput::close() {
    if (device_ != 0) {
        SDL_CloseAudioDevice(device_); // waits for a running callback
        device_ = 0;
    }
    if (stream_ != nullptr) {
        SDL_FreeAudioStream(static_cast<SDL_AudioStream*>(stream_));
        stream_ = nullptr;
    }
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
    auto* stream = static_cast<SDL_AudioStream*>(stream_);
    int16_t piece[pieceFrames * 2];
    while (SDL_AudioStreamAvailable(stream) < bytes) {
        render_(piece, pieceFrames);
        if (SDL_AudioStreamPut(stream, piece, sizeof piece) != 0) break;
    }
    const int got = SDL_AudioStreamGet(stream, out, bytes);
    if (got < bytes) SDL_memset(out + (got > 0 ? got : 0), 0, size_t(bytes - (got > 0 ? got : 0)));
}

} // namespace qx

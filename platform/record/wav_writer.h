// SPDX-License-Identifier: MIT
// The RIFF WAVE file a recording writes the show's sound into.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace qx {

// 16-bit PCM, stereo; the sizes in the header are filled in by close().
class WavWriter {
public:
    WavWriter() = default;
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;
    bool open(const std::string& path, uint32_t rate);
    void write(const int16_t* stereo, size_t frames);
    bool close();                        // false if any write or the close failed
    int error() const { return errno_; } // the errno of the first failure, or 0
    uint64_t frames() const { return frames_; }
    ~WavWriter();

private:
    void fail();
    FILE* file_ = nullptr;
    uint64_t frames_ = 0;
    uint32_t rate_ = 0;
    bool failed_ = false;
    int errno_ = 0;
};

} // namespace qx

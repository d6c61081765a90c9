// The RIFF WAVE file the recorder writes the show's sound into.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

namespace qx {

// 16-bit PCM, stereo; the sizes in the header are filled in by close().
class WavWriter {
public:
    bool open(const std::string& path, uint32_t rate);
    void write(const int16_t* stereo, size_t frames);
    bool close();
    ~WavWriter();

private:
    FILE* file_ = nullptr;
    uint64_t frames_ = 0;
    uint32_t rate_ = 0;
    bool failed_ = false;
};

} // namespace qx

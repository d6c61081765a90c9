// File formats the recorder writes while the show runs: RIFF WAVE for the sound and the
// DOSBox Raw OPL v2.0 register stream.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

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

// The OPL2 register stream with its timing, in milliseconds, as DOSBox Raw OPL v2.0.
class DroWriter {
public:
    void write(int64_t timeNs, uint8_t reg, uint8_t value);
    bool save(const std::string& path, int64_t endNs) const;

private:
    struct Write {
        int64_t timeNs;
        uint8_t reg, value;
    };
    std::vector<Write> writes_;
};

} // namespace qx

// SPDX-License-Identifier: MIT
#include "platform/record/wav_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

namespace qx {

namespace {

// RIFF numbers are little-endian, so the low byte goes first: 0x1234 is stored as 34 12.
void put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(uint8_t(v));
    out.push_back(uint8_t(v >> 8));
}
void put32(std::vector<uint8_t>& out, uint32_t v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}
void putText(std::vector<uint8_t>& out, const char* text) {
    for (; *text != 0; ++text) out.push_back(uint8_t(*text));
}

// The header is 44 bytes long whatever the count, which lets close() write the final one over the
// first.
std::vector<uint8_t> wavHeader(uint32_t rate, uint64_t frames) {
    const uint32_t dataBytes = uint32_t(std::min<uint64_t>(frames * 4, 0xFFFFFFF0u));
    std::vector<uint8_t> h;
    putText(h, "RIFF");
    // The RIFF size leaves out its own first 8 bytes: 100 frames are 400 bytes of data, giving
    // 436.
    put32(h, 36 + dataBytes);
    putText(h, "WAVEfmt ");
    put32(h, 16);
    put16(h, 1); // PCM
    put16(h, 2); // stereo
    put32(h, rate);
    // Bytes a second, at 4 bytes for each stereo frame: 44100 gives 176400.
    put32(h, rate * 4);
    put16(h, 4);
    put16(h, 16);
    putText(h, "data");
    put32(h, dataBytes);
    return h;
}

} // namespace

// Keeps the errno of the first failure, or EIO where the library set none.
void WavWriter::fail() {
    if (!failed_) errno_ = errno != 0 ? errno : EIO;
    failed_ = true;
}

bool WavWriter::open(const std::string& path, uint32_t rate) {
    failed_ = false;
    errno_ = 0;
    frames_ = 0;
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) {
        fail();
        return false;
    }
    rate_ = rate;
    // Holds the place with a count of zero until close() knows the real one.
    const auto h = wavHeader(rate, 0);
    if (std::fwrite(h.data(), 1, h.size(), file_) != h.size()) fail();
    return !failed_;
}

void WavWriter::write(const int16_t* stereo, size_t frames) {
    if (file_ == nullptr) return;
    // Little-endian samples, as the machine holds them on every supported host.
    if (!failed_ && std::fwrite(stereo, 4, frames, file_) != frames) fail();
    frames_ += frames;
}

bool WavWriter::close() {
    if (file_ == nullptr) return !failed_;
    const auto h = wavHeader(rate_, frames_);
    // The samples are flushed first, then the header is rewritten at the start with the final
    // count.
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0 ||
        std::fwrite(h.data(), 1, h.size(), file_) != h.size() || std::fflush(file_) != 0) {
        fail();
    }
    // Closed even after a failure, and checked because buffered data can still fail to be written
    // here.
    if (std::fclose(file_) != 0) fail();
    file_ = nullptr;
    return !failed_;
}

WavWriter::~WavWriter() { close(); }

} // namespace qx

#include "tools/qx-capture/recordings.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace qx {

namespace {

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

std::vector<uint8_t> wavHeader(uint32_t rate, uint64_t frames) {
    const uint32_t dataBytes = uint32_t(std::min<uint64_t>(frames * 4, 0xFFFFFFF0u));
    std::vector<uint8_t> h;
    putText(h, "RIFF");
    put32(h, 36 + dataBytes);
    putText(h, "WAVEfmt ");
    put32(h, 16);
    put16(h, 1); // PCM
    put16(h, 2); // stereo
    put32(h, rate);
    put32(h, rate * 4);
    put16(h, 4);
    put16(h, 16);
    putText(h, "data");
    put32(h, dataBytes);
    return h;
}

} // namespace

bool WavWriter::open(const std::string& path, uint32_t rate) {
    file_ = std::fopen(path.c_str(), "wb");
    if (file_ == nullptr) return false;
    rate_ = rate;
    const auto h = wavHeader(rate, 0);
    failed_ = std::fwrite(h.data(), 1, h.size(), file_) != h.size();
    return !failed_;
}

void WavWriter::write(const int16_t* stereo, size_t frames) {
    if (file_ == nullptr) return;
    // Little-endian samples, as the machine holds them on every supported host.
    if (std::fwrite(stereo, 4, frames, file_) != frames) failed_ = true;
    frames_ += frames;
}

bool WavWriter::close() {
    if (file_ == nullptr) return !failed_;
    const auto h = wavHeader(rate_, frames_);
    if (std::fseek(file_, 0, SEEK_SET) != 0 || std::fwrite(h.data(), 1, h.size(), file_) != h.size()) {
        failed_ = true;
    }
    if (std::fclose(file_) != 0) failed_ = true;
    file_ = nullptr;
    return !failed_;
}

WavWriter::~WavWriter() { close(); }

void DroWriter::write(int64_t timeNs, uint8_t reg, uint8_t value) {
    writes_.push_back({timeNs, reg, value});
}

bool DroWriter::save(const std::string& path, int64_t endNs) const {
    // The code map: one code per register used, in order of first use.
    std::array<int, 256> codeOf;
    codeOf.fill(-1);
    std::vector<uint8_t> codemap;
    for (const Write& w : writes_) {
        if (codeOf[w.reg] < 0) {
            codeOf[w.reg] = int(codemap.size());
            codemap.push_back(w.reg);
        }
    }
    if (codemap.size() > 126) return false; // cannot happen on one OPL2: it has fewer registers
    const uint8_t shortDelay = 126, longDelay = 127;

    std::vector<uint8_t> data;
    uint32_t pairs = 0;
    int64_t lastMs = 0;
    auto delay = [&](int64_t ms) {
        while (ms > 0) {
            if (ms > 256) {
                const int64_t units = std::min<int64_t>(ms / 256, 256);
                data.push_back(longDelay);
                data.push_back(uint8_t(units - 1));
                ms -= units * 256;
            } else {
                data.push_back(shortDelay);
                data.push_back(uint8_t(ms - 1));
                ms = 0;
            }
            ++pairs;
        }
    };
    for (const Write& w : writes_) {
        const int64_t ms = w.timeNs / 1000000;
        delay(ms - lastMs);
        lastMs = std::max(lastMs, ms);
        data.push_back(uint8_t(codeOf[w.reg]));
        data.push_back(w.value);
        ++pairs;
    }
    delay(endNs / 1000000 - lastMs);

    std::vector<uint8_t> file;
    putText(file, "DBRAWOPL");
    put16(file, 2); // version 2.0
    put16(file, 0);
    put32(file, pairs);
    put32(file, uint32_t(std::max<int64_t>(endNs / 1000000, lastMs)));
    file.push_back(0); // hardware: OPL2
    file.push_back(0); // format: commands interleaved
    file.push_back(0); // no compression
    file.push_back(shortDelay);
    file.push_back(longDelay);
    file.push_back(uint8_t(codemap.size()));
    file.insert(file.end(), codemap.begin(), codemap.end());
    file.insert(file.end(), data.begin(), data.end());

    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    const bool ok = std::fwrite(file.data(), 1, file.size(), f) == file.size();
    return std::fclose(f) == 0 && ok;
}

} // namespace qx

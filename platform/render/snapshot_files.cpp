// SPDX-License-Identifier: MIT
#include "platform/render/snapshot_files.h"

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>

namespace qx {

namespace {

// Reads a snapshot folder back into a VideoState. readSnapshot loads the whole of state.json as
// text, fills the three memory arrays through readExactly, which succeeds only when the full size
// was read, and picks numbers out of the text with jsonPair. The scalar fields are assigned after
// all the reads have succeeded, so on false they keep their old values while the arrays may
// already be overwritten.
bool readExactly(const std::string& path, uint8_t* out, size_t size) {
    std::ifstream f(path, std::ios::binary);
    f.read(reinterpret_cast<char*>(out), std::streamsize(size));
    return f.gcount() == std::streamsize(size);
}

// The first number after "key": in the state's JSON, and the one after it.
bool jsonPair(const std::string& json, const char* key, int& a, int& b) {
    const size_t at = json.find(std::string("\"") + key + "\":");
    if (at == std::string::npos) return false;
    // The 3 skips the two quotes and the colon. A bare number fails at the '[' of the first
    // format, so the second takes it and b becomes 0.
    const char* p = json.c_str() + at + std::strlen(key) + 3;
    return std::sscanf(p, "[%d,%d]", &a, &b) == 2 ||
           (std::sscanf(p, "%d", &a) == 1 && (b = 0, true));
}

} // namespace

bool readSnapshot(const std::string& directory, VideoState& video) {
    std::ifstream stateFile(directory + "/state.json");
    const std::string json((std::istreambuf_iterator<char>(stateFile)),
                           std::istreambuf_iterator<char>());
    int mode = 0, unused = 0, column = 1, row = 1, first = 0, last = 0;
    if (!readExactly(directory + "/text.bin", video.text, sizeof video.text) ||
        !readExactly(directory + "/vga.bin", video.vga, sizeof video.vga) ||
        !readExactly(directory + "/dac.bin", video.dac, sizeof video.dac) ||
        !jsonPair(json, "mode", mode, unused) || !jsonPair(json, "cursor", column, row) ||
        !jsonPair(json, "cursor_shape", first, last)) {
        return false;
    }
    video.mode = uint8_t(mode);
    // The file counts columns and rows from 1, the video state from 0: a cursor of [1,1] becomes
    // column 0, row 0.
    video.cursorColumn = uint8_t(column - 1);
    video.cursorRow = uint8_t(row - 1);
    video.cursorFirst = uint8_t(first);
    video.cursorLast = uint8_t(last);
    return true;
}

} // namespace qx

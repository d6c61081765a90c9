// qx-web-reference SNAPSHOT_DIR PHASE_MS OUT.rgb
//
// The picture the page's canvas must hold for a recorder snapshot (text.bin, vga.bin,
// dac.bin, state.json): the renderer's 720x400 frame with the blink phases of show time
// PHASE_MS, as raw RGB (720 x 400 x 3 bytes).
#include "platform/render/renderer.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

namespace {

bool readExactly(const std::string& path, uint8_t* out, size_t size) {
    std::ifstream f(path, std::ios::binary);
    f.read(reinterpret_cast<char*>(out), std::streamsize(size));
    return f.gcount() == std::streamsize(size);
}

bool jsonPair(const std::string& json, const char* key, int& a, int& b) {
    const size_t at = json.find(std::string("\"") + key + "\":");
    if (at == std::string::npos) return false;
    const char* p = json.c_str() + at + std::strlen(key) + 3;
    return std::sscanf(p, "[%d,%d]", &a, &b) == 2 ||
           (std::sscanf(p, "%d", &a) == 1 && (b = 0, true));
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: qx-web-reference SNAPSHOT_DIR PHASE_MS OUT.rgb\n");
        return 64;
    }
    const std::string dir = argv[1];
    const auto phaseNs = int64_t(std::llround(std::strtod(argv[2], nullptr) * 1e6));
    auto video = std::make_unique<qx::VideoState>();
    std::ifstream stateFile(dir + "/state.json");
    const std::string json((std::istreambuf_iterator<char>(stateFile)),
                           std::istreambuf_iterator<char>());
    int mode = 0, unused = 0, column = 0, row = 0, first = 0, last = 0;
    if (!readExactly(dir + "/text.bin", video->text, sizeof video->text) ||
        !readExactly(dir + "/vga.bin", video->vga, sizeof video->vga) ||
        !readExactly(dir + "/dac.bin", video->dac, sizeof video->dac) ||
        !jsonPair(json, "mode", mode, unused) || !jsonPair(json, "cursor", column, row) ||
        !jsonPair(json, "cursor_shape", first, last)) {
        std::fprintf(stderr, "qx-web-reference: cannot read the snapshot in %s\n", dir.c_str());
        return 66;
    }
    video->mode = uint8_t(mode);
    video->cursorColumn = uint8_t(column - 1);
    video->cursorRow = uint8_t(row - 1);
    video->cursorFirst = uint8_t(first);
    video->cursorLast = uint8_t(last);
    const qx::RgbImage frame = qx::renderVideoFrame(*video, qx::blinkPhaseAt(phaseNs));
    std::FILE* out = std::fopen(argv[3], "wb");
    const bool ok = out != nullptr &&
                    std::fwrite(frame.rgb.data(), 1, frame.rgb.size(), out) == frame.rgb.size();
    if (out != nullptr && std::fclose(out) != 0) return 74;
    return ok ? 0 : 74;
}

// SPDX-License-Identifier: MIT
// qx-web-reference SNAPSHOT_DIR PHASE_MS OUT.rgb
//
// The picture the page's canvas must hold for a recorder snapshot (text.bin, vga.bin,
// dac.bin, state.json): the renderer's 720x400 frame with the blink phases of show time
// PHASE_MS, as raw RGB (720 x 400 x 3 bytes).
#include "platform/render/renderer.h"
#include "platform/render/snapshot_files.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: qx-web-reference SNAPSHOT_DIR PHASE_MS OUT.rgb\n");
        return 64;
    }
    const std::string dir = argv[1];
    const auto phaseNs = int64_t(std::llround(std::strtod(argv[2], nullptr) * 1e6));
    auto video = std::make_unique<qx::VideoState>();
    if (!qx::readSnapshot(dir, *video)) {
        std::fprintf(stderr, "qx-web-reference: cannot read the snapshot in %s\n", dir.c_str());
        return 66;
    }
    const qx::RgbImage frame = qx::renderVideoFrame(*video, qx::blinkPhaseAt(phaseNs));
    std::FILE* out = std::fopen(argv[3], "wb");
    const bool ok = out != nullptr &&
                    std::fwrite(frame.rgb.data(), 1, frame.rgb.size(), out) == frame.rgb.size();
    if (out != nullptr && std::fclose(out) != 0) return 74;
    return ok ? 0 : 74;
}

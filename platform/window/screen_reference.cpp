// SPDX-License-Identifier: MIT
// qx-screen-reference SNAPSHOT_DIR WIDTH HEIGHT OUT_PREFIX [sharp|pixel|crt]
// qx-screen-reference SNAPSHOT_DIR frame OUT_PREFIX
//
// Draws a recorder snapshot (text.bin, vga.bin, dac.bin, state.json) the way the window
// shows it in a WIDTH x HEIGHT window: the picture placed and scaled as the window's --scale
// look does it (sharp when not given) with black bars around; or, with `frame`, as the
// window's screenshot key saves it: the 720x400 frame.
// Text mode gives one PNG per blink phase combination, OUT_PREFIX-c<cursor>b<blink>.png;
// mode 13h gives OUT_PREFIX.png.
#include "platform/render/image_files.h"
#include "platform/render/renderer.h"
#include "platform/render/sharp_scale.h"
#include "platform/render/snapshot_files.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

int main(int argc, char** argv) {
    const bool frameOnly = argc == 4 && std::strcmp(argv[2], "frame") == 0;
    qx::ScaleStyle style = qx::ScaleStyle::sharp;
    bool styleKnown = true;
    if (argc == 6) {
        const std::string name = argv[5];
        styleKnown = name == "sharp" || name == "pixel" || name == "crt";
        style = name == "pixel" ? qx::ScaleStyle::pixel
                : name == "crt" ? qx::ScaleStyle::crt
                                : qx::ScaleStyle::sharp;
    }
    if ((argc != 5 && argc != 6 && !frameOnly) || !styleKnown) {
        std::fprintf(stderr, "usage: qx-screen-reference SNAPSHOT_DIR WIDTH HEIGHT OUT_PREFIX "
                             "[sharp|pixel|crt]\n"
                             "       qx-screen-reference SNAPSHOT_DIR frame OUT_PREFIX\n");
        return 2;
    }
    const std::string dir = argv[1];
    const int width = frameOnly ? qx::textPixelsWide : std::atoi(argv[2]);
    const int height = frameOnly ? qx::textPixelsHigh : std::atoi(argv[3]);
    const std::string prefix = argv[frameOnly ? 3 : 4];
    auto video = std::make_unique<qx::VideoState>();
    if (width <= 0 || height <= 0 || !qx::readSnapshot(dir, *video)) {
        std::fprintf(stderr, "qx-screen-reference: cannot read the snapshot in %s\n", dir.c_str());
        return 1;
    }

    auto draw = [&](qx::BlinkPhase phase, const std::string& path) {
        if (frameOnly) {
            if (!qx::writePng(path, qx::renderVideoFrame(*video, phase))) {
                std::fprintf(stderr, "qx-screen-reference: cannot write %s\n", path.c_str());
                std::exit(1);
            }
            return;
        }
        const qx::RgbImage native = qx::renderScreen(*video, phase);
        const qx::Rect r = qx::pictureRect(style, native.width, native.height, width, height);
        qx::SharpScaler scaler;
        scaler.setup(native.width, native.height, r.w, r.h, style);
        qx::RgbImage out;
        out.width = width;
        out.height = height;
        out.rgb.assign(size_t(width) * height * 3, 0);
        scaler.scaleRows(native.rgb.data(), 0, r.h,
                         [&](int x, int y, uint8_t red, uint8_t green, uint8_t blue) {
                             uint8_t* p = out.rgb.data() +
                                          (size_t(r.y + y) * size_t(width) + size_t(r.x + x)) * 3;
                             p[0] = red;
                             p[1] = green;
                             p[2] = blue;
                         });
        if (!qx::writePng(path, out)) {
            std::fprintf(stderr, "qx-screen-reference: cannot write %s\n", path.c_str());
            std::exit(1);
        }
    };
    if (video->mode == qx::modeVga) {
        draw(qx::BlinkPhase{}, prefix + ".png");
    } else {
        for (int c = 0; c < 2; ++c) {
            for (int b = 0; b < 2; ++b) {
                draw(qx::BlinkPhase{b != 0, c != 0},
                     prefix + "-c" + std::to_string(c) + "b" + std::to_string(b) + ".png");
            }
        }
    }
    return 0;
}

// SPDX-License-Identifier: MIT
// What one picture costs: drawing the text page and the mode-13h screen, the window's sharp
// scaling, the video frame, and the narrow redraw of a blinking cursor.
#include "platform/render/image_files.h"
#include "platform/render/renderer.h"
#include "platform/render/sharp_scale.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {

std::unique_ptr<qx::VideoState> busyText() {
    auto v = std::make_unique<qx::VideoState>();
    for (int i = 0; i < 2000; ++i) {
        v->text[2 * i] = uint8_t(32 + i % 200);
        v->text[2 * i + 1] = uint8_t(i % 256);
    }
    return v;
}

std::unique_ptr<qx::VideoState> picture() {
    auto v = std::make_unique<qx::VideoState>();
    v->mode = qx::modeVga;
    for (int i = 0; i < 65536; ++i) v->vga[i] = uint8_t(i * 7);
    for (int i = 0; i < 768; ++i) v->dac[i] = uint8_t(i % 64);
    return v;
}

void textPage(benchmark::State& state) {
    auto v = busyText();
    std::vector<uint8_t> rgb(720 * 400 * 3);
    for (auto _ : state) {
        qx::renderText(*v, qx::BlinkPhase{}, rgb.data());
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(textPage);

void vgaScreen(benchmark::State& state) {
    auto v = picture();
    std::vector<uint8_t> rgb(320 * 200 * 3);
    for (auto _ : state) {
        qx::renderVga(*v, rgb.data());
        benchmark::DoNotOptimize(rgb.data());
    }
}
BENCHMARK(vgaScreen);

// A whole window's worth of sharp scaling into 32-bit pixels (the software path's full
// redraw), for the text page at 960x720 and the picture at 1440x1080.
void windowScale(benchmark::State& state) {
    const int sw = int(state.range(0)), sh = int(state.range(1)), dw = int(state.range(2)),
              dh = int(state.range(3));
    std::vector<uint8_t> src(size_t(sw) * sh * 3, 77);
    std::vector<uint32_t> dst(size_t(dw) * dh);
    qx::SharpScaler scaler;
    scaler.setup(sw, sh, dw, dh);
    for (auto _ : state) {
        scaler.scaleRect(
            src.data(), 0, dw, 0, dh, [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
                dst[size_t(y) * size_t(dw) + size_t(x)] = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
            });
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(windowScale)
    ->Args({720, 400, 960, 720})
    ->Args({320, 200, 1440, 1080})
    ->Unit(benchmark::kMillisecond);

// The blink of a cursor: one cell drawn again and scaled into its spot.
void cursorBlink(benchmark::State& state) {
    auto v = busyText();
    std::vector<uint8_t> src(720 * 400 * 3);
    std::vector<uint32_t> dst(960 * 720);
    qx::SharpScaler scaler;
    scaler.setup(720, 400, 960, 720);
    bool on = false;
    for (auto _ : state) {
        on = !on;
        qx::renderTextRows(*v, qx::BlinkPhase{true, on}, src.data(), 5, 6);
        int x0, x1, y0, y1;
        scaler.affectedColumns(9 * 10, 9 * 11, x0, x1);
        scaler.affectedRows(16 * 5, 16 * 6, y0, y1);
        scaler.scaleRect(
            src.data(), x0, x1, y0, y1, [&](int x, int y, uint8_t r, uint8_t g, uint8_t b) {
                dst[size_t(y) * 960 + size_t(x)] = uint32_t(r) << 16 | uint32_t(g) << 8 | b;
            });
        benchmark::DoNotOptimize(dst.data());
    }
}
BENCHMARK(cursorBlink);

void videoFrame(benchmark::State& state) {
    auto v = picture();
    for (auto _ : state) benchmark::DoNotOptimize(qx::renderVideoFrame(*v, qx::BlinkPhase{}));
}
BENCHMARK(videoFrame)->Unit(benchmark::kMillisecond);

} // namespace

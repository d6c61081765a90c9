// SPDX-License-Identifier: MIT
// The VGA scenes' work between two waits: one factory frame (the belt rotation and seven
// anvil updates), a whole-window move of the reveal, and the factory's still picture.
// Each should be a small fraction of the factory's 40 ms frame.
#include "machine/machine.h"
#include "platform/virtual/virtual_platform.h"
#include "show/boot.h"
#include "vgascenes/factory.h"
#include "vgascenes/factory_picture.h"
#include "vgascenes/reveal.h"

#include <benchmark/benchmark.h>

namespace qx {
namespace {

struct Machine {
    VirtualPlatform platform{VirtualOptions{}};
    Machine() { bootMachine(platform); }
    ~Machine() { powerOffMachine(); }
};

// The factory with all seven anvils on the screen and on their course: the scene's start,
// then 300 forward frames.
void startFactory() {
    drawFactoryPicture();
    for (int k = 1; k <= anvilCount; ++k) {
        anvils[k - 1] = Anvil{static_cast<uint16_t>(k % 2 ? 20 : 170),
                              static_cast<uint16_t>(-20 - 40 * (k - 1)), 0, 0, 0};
    }
    drawSign(SignForward);
    for (int f = 0; f < 300; ++f) factoryFrame(BeltDirection::forward);
}

void BM_FactoryFrame(benchmark::State& state) {
    Machine m;
    startFactory();
    for (auto _ : state) {
        factoryFrame(BeltDirection::forward);
        benchmark::DoNotOptimize(anvils[0]);
    }
}
BENCHMARK(BM_FactoryFrame);

void BM_RevealMove(benchmark::State& state) {
    Machine m;
    setVideoMode(modeVga);
    for (uint32_t o = 0; o < frameBufferBytes; ++o) frameBuffer()[o] = static_cast<uint8_t>(o * 7);
    const auto k = static_cast<uint16_t>(state.range(0));
    for (auto _ : state) {
        moveWindow(k);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * 64000);
}
BENCHMARK(BM_RevealMove)->Arg(10)->Arg(1280);

void BM_DrawFactoryPicture(benchmark::State& state) {
    Machine m;
    for (auto _ : state) {
        drawFactoryPicture();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DrawFactoryPicture);

} // namespace
} // namespace qx

// SPDX-License-Identifier: MIT
// The cost of the text scenes on the virtual machine: one fade pass, the credits with their
// whole fade and a 60-second idle wait with the nag, and the opening scenes through the
// adventure.  Show time is virtual, so these measure host time per scene.
#include "machine/machine.h"
#include "platform/virtual/virtual_platform.h"
#include "show/boot.h"
#include "textscenes/adventure.h"
#include "textscenes/opening.h"
#include "textscenes/story.h"

#include <benchmark/benchmark.h>

namespace {

// A fresh machine, keys given as show times in milliseconds.
qx::VirtualOptions withKeys(std::initializer_list<int64_t> keyMs) {
    qx::VirtualOptions o;
    for (int64_t ms : keyMs) {
        qx::ScriptedKey k;
        k.timeNs = ms * 1000000;
        k.key.code = ' ';
        o.keys.push_back(k);
    }
    return o;
}

void fresh(qx::VirtualPlatform& machine) { qx::bootMachine(machine); }

void BM_CycleCharactersPass(benchmark::State& state) {
    qx::VirtualPlatform machine{qx::VirtualOptions{}};
    fresh(machine);
    uint8_t* s = qx::textScreen();
    for (int i = 0; i < qx::textScreenBytes; i += 2) s[i] = uint8_t(i / 2);
    for (auto _ : state) {
        qx::cycleCharacters();
        benchmark::DoNotOptimize(s[0]);
    }
    state.SetItemsProcessed(state.iterations() * 2000);
    qx::powerOffMachine();
}
BENCHMARK(BM_CycleCharactersPass);

// The key comes 60 s into the show: 18.4 s of fade, then about 41,500 idle iterations.
void BM_CreditsWithLongIdleWait(benchmark::State& state) {
    for (auto _ : state) {
        qx::VirtualPlatform machine{withKeys({60000})};
        fresh(machine);
        qx::creditsScreen();
        benchmark::DoNotOptimize(qx::textScreen()[0]);
    }
    qx::powerOffMachine();
}
BENCHMARK(BM_CreditsWithLongIdleWait)->Unit(benchmark::kMillisecond);

// The key comes after the nag has stood for 15 s: 60,000 idle iterations in all.
void BM_CreditsWithNag(benchmark::State& state) {
    for (auto _ : state) {
        qx::VirtualPlatform machine{withKeys({18600 + 60000})};
        fresh(machine);
        qx::creditsScreen();
        benchmark::DoNotOptimize(qx::textScreen()[0]);
    }
    qx::powerOffMachine();
}
BENCHMARK(BM_CreditsWithNag)->Unit(benchmark::kMillisecond);

void BM_OpeningThroughAdventure(benchmark::State& state) {
    for (auto _ : state) {
        qx::VirtualPlatform machine{qx::VirtualOptions{}};
        fresh(machine);
        qx::warningScreen();
        qx::noiseFlashes();
        qx::memoryCount();
        qx::bootParody();
        qx::adventureParody();
        benchmark::DoNotOptimize(qx::textScreen()[0]);
    }
    qx::powerOffMachine();
}
BENCHMARK(BM_OpeningThroughAdventure)->Unit(benchmark::kMicrosecond);

} // namespace

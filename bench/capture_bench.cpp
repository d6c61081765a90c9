// SPDX-License-Identifier: MIT
// The cost of a whole recorder run of the show with automatic keys and no outputs.
#include "tools/qx-capture/capture.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

void BM_WholeShowAutoKeys(benchmark::State& state) {
    qx::CaptureOptions options;
    options.dataDir = QX_BIN_DIR;
    options.machine.autoKeys = true;
    // The recorder writes the show's DOS output to standard output; a clean run has none.
    for (auto _ : state) {
        const int code = qx::runCapture(options);
        if (code != 0) state.SkipWithError("the show did not end with exit code 0");
        benchmark::DoNotOptimize(code);
    }
}
BENCHMARK(BM_WholeShowAutoKeys)
    ->Unit(benchmark::kMillisecond)
    ->MeasureProcessCPUTime()
    ->UseRealTime();

} // namespace

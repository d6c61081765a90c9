// SPDX-License-Identifier: MIT
// The cost of the show's music: one second of playback (music interrupts at 50 Hz plus
// synthesis at 49,716 Hz, through the audio clock and the FM card) against the chip core's
// own cost for the same 49,716 samples.  The ratio of the two is the player's overhead.
//
// The module is the show's song when QX_SONG names it (or qx-ends.snd in the build's
// asset folder exists), otherwise the test builder's sample song.
#include "../tests/music_builder.h"
#include "machine/machine.h"
#include "machine/pc.h"
#include "machine/platform.h"
#include "music/music.h"
#include "platform/virtual/null_platform.h"
#include "show/boot.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>

extern "C" {
#include <adplug/nukedopl.h>
}

namespace {

struct TimedWrite;

class BenchPlatform final : public qx::NullPlatform {
public:
    std::vector<TimedWrite>* log = nullptr;
    void record(const qx::ShowEvent& e) override;
    bool recording() const override { return log != nullptr; }
};

struct TimedWrite {
    int64_t sample;
    uint8_t reg, value;
};

void BenchPlatform::record(const qx::ShowEvent& e) {
    if (e.kind == qx::ShowEvent::Kind::opl && log != nullptr) {
        log->push_back({qx::audioClockSample(), e.reg, uint8_t(e.value)});
    }
}

std::vector<uint8_t> benchSong() {
    namespace fs = std::filesystem;
    std::vector<fs::path> candidates;
    if (const char* s = std::getenv("QX_SONG")) candidates.emplace_back(s);
    candidates.emplace_back(fs::path(QX_BIN_DIR) / ".." / "assets" / "song" / "qx-ends.snd");
    candidates.emplace_back(fs::path(QX_BIN_DIR) / "qx-ends.snd");
    for (const fs::path& p : candidates) {
        std::ifstream in(p, std::ios::binary);
        if (!in) continue;
        std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                   std::istreambuf_iterator<char>()};
        if (!bytes.empty()) return bytes;
    }
    return qx::test::sampleSong();
}

constexpr size_t oneSecond = qx::audioRateHz;

// A fresh machine with the module started, as at the show's music start.  With `log`, the
// register writes are collected with the sample before which each was made.
bool startSong(BenchPlatform& platform, const std::vector<uint8_t>& song,
               std::vector<TimedWrite>* log) {
    platform.log = log;
    qx::bootMachine(platform);
    qx::installMusicTimer();
    return qx::startModule(song.data(), uint32_t(song.size())) == qx::MusicStatus::plays;
}

void ShowMusicOneSecond(benchmark::State& state) {
    static BenchPlatform platform;
    const std::vector<uint8_t> song = benchSong();
    std::vector<int16_t> buffer(2 * 1024);
    for (auto _ : state) {
        state.PauseTiming();
        if (!startSong(platform, song, nullptr)) {
            state.SkipWithError("the module does not start");
            break;
        }
        state.ResumeTiming();
        // As a sound device pulls it: 1,024 frames at a time.
        for (size_t done = 0; done < oneSecond; done += 1024) {
            qx::runAudioClock(buffer.data(), std::min<size_t>(1024, oneSecond - done));
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["song_bytes"] = double(song.size());
    qx::stopMusic();
    qx::resetPcHardware();
}
BENCHMARK(ShowMusicOneSecond)->Unit(benchmark::kMillisecond);

// The same second on the bare core: the register writes that the player made, replayed
// before the same samples, and nothing else.
void NukedCoreOneSecond(benchmark::State& state) {
    static BenchPlatform platform;
    std::vector<TimedWrite> writes;
    std::vector<int16_t> buffer(2 * 1024);
    if (!startSong(platform, benchSong(), &writes)) {
        state.SkipWithError("the module does not start");
        return;
    }
    for (size_t done = 0; done < oneSecond; done += 1024) {
        qx::runAudioClock(buffer.data(), std::min<size_t>(1024, oneSecond - done));
    }
    platform.log = nullptr;
    qx::stopMusic();
    qx::resetPcHardware();
    auto chip = std::make_unique<opl3_chip>();
    for (auto _ : state) {
        state.PauseTiming();
        OPL3_Reset(chip.get(), qx::audioRateHz);
        state.ResumeTiming();
        size_t next = 0;
        for (size_t done = 0; done < oneSecond; done += 1024) {
            const size_t n = std::min<size_t>(1024, oneSecond - done);
            for (size_t i = 0; i < n; ++i) {
                const int64_t sample = int64_t(done + i);
                while (next < writes.size() && writes[next].sample <= sample) {
                    OPL3_WriteReg(chip.get(), writes[next].reg, writes[next].value);
                    ++next;
                }
                OPL3_Generate(chip.get(), buffer.data() + 2 * i);
            }
        }
        benchmark::DoNotOptimize(buffer.data());
    }
    state.counters["writes"] = double(writes.size());
}
BENCHMARK(NukedCoreOneSecond)->Unit(benchmark::kMillisecond);

// The tick work alone: the sequencer and the driver's register writes through the card,
// no synthesis (what the music interrupt costs the audio thread per second of music).
void SequencerTicksOneSecond(benchmark::State& state) {
    static BenchPlatform platform;
    const std::vector<uint8_t> song = benchSong();
    if (!startSong(platform, song, nullptr)) {
        state.SkipWithError("the module does not start");
        return;
    }
    for (auto _ : state) {
        for (int i = 0; i < 50; ++i) qx::musicInterrupt();
    }
    qx::stopMusic();
    qx::resetPcHardware();
}
BENCHMARK(SequencerTicksOneSecond)->Unit(benchmark::kMicrosecond);

} // namespace

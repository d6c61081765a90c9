// SPDX-License-Identifier: MIT
// The music on a free-running audio thread, as the window and terminal backends run it:
// the thread renders and runs the music interrupt while the show thread starts and stops
// modules.  Under ThreadSanitizer this must be clean; everywhere the music must tick on the
// audio thread and end silent.
#include "machine/machine.h"
#include "machine/pc.h"
#include "music/music.h"
#include "music_builder.h"
#include "platform/virtual/null_platform.h"
#include "show/boot.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

namespace qx {
namespace {

// Waits pass in real time (briefly), so that the audio thread runs in between.
class WallClockPlatform final : public NullPlatform {
public:
    void sleepUntilNs(int64_t t) override {
        now_ = t;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
};

TEST(MusicThreads, AudioThreadTicksWhileTheShowStartsAndStopsModules) {
    namespace fs = std::filesystem;
    const fs::path dir =
        fs::temp_directory_path() / ("qx-music-threads-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const auto song = test::sampleSong();
    std::ofstream(dir / "qx-ends.snd", std::ios::binary)
        .write(reinterpret_cast<const char*>(song.data()), std::streamsize(song.size()));

    WallClockPlatform platform;
    bootMachine(platform);
    setDataDirectory(dir.string());

    std::atomic<bool> running{true};
    std::atomic<int64_t> peak{0};
    std::thread audio([&] {
        std::vector<int16_t> buf(2 * 1024);
        while (running) {
            runAudioClock(buf.data(), 1024);
            for (int16_t s : buf) peak = std::max<int64_t>(peak, std::abs(int(s)));
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
    });

    installMusicTimer();
    ASSERT_TRUE(oplDriver.chipPresent);
    const uint32_t bios0 = biosTickCount();
    for (int round = 0; round < 6; ++round) {
        EXPECT_EQ(playModuleFile("qx-ends.snd", 0, 0), MusicStatus::plays);
        for (int i = 0; i < 20; ++i) delayMs(5);
    }
    const int64_t heard = peak;
    EXPECT_THROW(haltShow(0), ShowHalt);
    running = false;
    audio.join();

    EXPECT_GT(heard, 500) << "the module sounded";
    EXPECT_GT(biosTickCount(), bios0) << "the clock keeping went on";
    EXPECT_FALSE(radPlayer.musicPlaying);
    EXPECT_FALSE(radPlayer.imageOwned);
    EXPECT_EQ(getTimerVector(), &biosTimerHandler);
    EXPECT_EQ(pitDivisor(), 65536u);

    setDataDirectory("");
    powerOffMachine();
    fs::remove_all(dir);
}

} // namespace
} // namespace qx

// SPDX-License-Identifier: MIT
// libFuzzer target: any byte string as the song file, taken the whole way the show takes
// it: opened and read from a file by the loader into a heap block of exactly its size (so
// AddressSanitizer reports any read past it), indexed and started, played for 3,000
// sequencer ticks, then a few more ticks through the audio clock, whose timer interrupts
// run the music while the FM card renders the sound.  A hang shows as a libFuzzer timeout.
#include "machine/machine.h"
#include "machine/pc.h"
#include "machine/platform.h"
#include "music/music.h"
#include "platform/virtual/null_platform.h"
#include "show/boot.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

namespace {

// No screen, no keys: time simply jumps in the waits (the chip detection's 80 ms).
class FuzzPlatform final : public qx::NullPlatform {};

int songFd = -1;
std::string songName; // the file as the loader names it: /proc/self/fd/N

bool setUp() {
    static FuzzPlatform platform;
    qx::bootMachine(platform);
    qx::installMusicTimer();
    songFd = ::memfd_create("song", 0);
    songName = "/proc/self/fd/" + std::to_string(songFd);
    return qx::oplDriver.chipPresent && songFd >= 0;
}

// About four ticks of the fast timer (50 a second) at the chip's 49,716 Hz.
constexpr size_t renderedFrames = 4000;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = setUp();
    if (!ready) __builtin_trap();
    if (::ftruncate(songFd, 0) != 0 ||
        (size != 0 && ::pwrite(songFd, data, size, 0) != static_cast<ssize_t>(size)))
        __builtin_trap();
    // A fresh index for every input: instruments of an earlier image must not leak in.
    qx::radModule = qx::RadModule{};
    if (qx::playModuleFile(songName, 0, 0) == qx::MusicStatus::plays) {
        for (int i = 0; i < 3000; ++i) qx::sequencerTick();
        static int16_t stereo[renderedFrames * 2];
        qx::runAudioClock(stereo, renderedFrames);
    }
    qx::stopMusic();
    return 0;
}

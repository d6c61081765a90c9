// libFuzzer target: any byte string as a module image, indexed, started and played for
// 3,000 ticks on the FM card.  The image is copied into a block of exactly its size, so
// AddressSanitizer reports any read past it; a hang shows as a libFuzzer timeout.
#include "machine/machine.h"
#include "machine/pc.h"
#include "machine/platform.h"
#include "music/music.h"
#include "platform/virtual/null_platform.h"
#include "show/boot.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

// No screen, no keys: time simply jumps in the waits (the chip detection's 80 ms).
class FuzzPlatform final : public qx::NullPlatform {};

bool setUp() {
    static FuzzPlatform platform;
    qx::bootMachine(platform);
    qx::installMusicTimer();
    return qx::oplDriver.chipPresent;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool ready = setUp();
    if (!ready) __builtin_trap();
    if (size > qx::maxModuleSize) return -1;
    // A fresh index for every input: instruments of an earlier image must not leak in.
    qx::radModule = qx::RadModule{};
    auto image = std::make_unique<uint8_t[]>(size == 0 ? 1 : size);
    if (size != 0) std::memcpy(image.get(), data, size);
    if (qx::startModule(size == 0 ? nullptr : image.get(), uint32_t(size)) ==
        qx::MusicStatus::plays) {
        for (int i = 0; i < 3000; ++i) qx::sequencerTick();
    }
    qx::stopMusic();
    return 0;
}

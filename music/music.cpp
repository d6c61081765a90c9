// SPDX-License-Identifier: MIT
#include "music/music.h"

namespace qx {

// Resets the four music records under one interrupt lock, so no tick sees a mixture.
void resetMusicState() {
    InterruptsDisabled lock;
    radModule = RadModule{};
    radPlayer = RadPlayer{};
    oplDriver = OplDriver{};
    musicTimer = MusicTimer{};
}

} // namespace qx

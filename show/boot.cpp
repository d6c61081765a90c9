// SPDX-License-Identifier: MIT
#include "show/boot.h"

#include "machine/pc.h"
#include "music/music.h"
#include "textscenes/scene_state.h"
#include "vgascenes/scene_state.h"

namespace qx {

void bootMachine(Platform& platform, const VideoState& screenAsFound) {
    // Only the address is handed over, so the platform must outlive the machine's use of it, up to
    // powerOffMachine.
    attachPlatform(&platform);
    resetShowState();
    setAudioClockFollowsShowTime(platform.audioClockFollowsShowTime());
    connectShowClock(showTimeNs);
    resetPcHardware();
    resetMusicState();
    resetFmCard(platform.fmCardPresent());
    resetTextScenes();
    resetVgaScenes();
    // Last, because a reset after the start-up would undo the state it leaves.
    startUp(screenAsFound);
}

void powerOffMachine() {
    resetPcHardware();
    // Unlike at boot, the platform's own answer doesn't count.
    resetFmCard(false);
    attachPlatform(nullptr);
}

} // namespace qx

// SPDX-License-Identifier: MIT
// The music subsystem: RAD 1.0 modules played on the OPL2 of the FM card from the timer
// interrupt.  The show sequence starts it with
//     installMusicTimer();
//     playModuleFile("qx-ends.snd", 0, 0);
// and the exit hook that installMusicTimer adds stops it at the end.
#pragma once

#include "music/fmcard.h"
#include "music/musicstart.h"
#include "music/musictimer.h"
#include "music/opldriver.h"
#include "music/radmodule.h"
#include "music/radplayer.h"

namespace qx {

// Every record of the subsystem back to its program-start value (all 0, the driver's
// constants as given).  Start-up and tests call it; it does not touch the card.
void resetMusicState();

} // namespace qx

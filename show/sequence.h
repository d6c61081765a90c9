// SPDX-License-Identifier: MIT
// The show sequence: start-up, the warning, the gate, every scene once in order, the end.
#pragma once

#include "machine/platform.h"

namespace qx {

// Runs the whole show on the calling thread (the show thread) against `platform`, starting
// from `screenAsFound`, and returns the exit code once the exit chain has run.
int runShow(Platform& platform, const VideoState& screenAsFound);

} // namespace qx

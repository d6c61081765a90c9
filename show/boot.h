// SPDX-License-Identifier: MIT
// One boot: a fresh machine on a platform, as a PC that has just loaded the show's program.
// The show, the recorder, the module tools, the benchmarks, the fuzzer and the tests all
// start their machine here, so none of them can forget a part of it.
#pragma once

#include "machine/machine.h"
#include "machine/platform.h"

namespace qx {

// Attaches `platform` and brings every part of the machine to its start: the machine
// services, the PC hardware (the audio clock in the platform's mode, connected to the show
// clock), the FM card (plugged in when the platform has one), the music records and every
// scene's globals; then the program's start-up with `screenAsFound` on display.  Settings
// made before (heap capacity, data directory) stay.
void bootMachine(Platform& platform, const VideoState& screenAsFound = dosPromptScreen());

// Takes the machine off its platform: the FM card out, the PC hardware back at power-on, no
// platform attached.  For programs and tests that boot more than one machine in a process.
void powerOffMachine();

} // namespace qx

// SPDX-License-Identifier: MIT
// The recorder's snapshot folders (text.bin, vga.bin, dac.bin, state.json) read back into
// the video state they were taken from, for the tools that draw what a snapshot shows.
#pragma once

#include "machine/platform.h"

#include <string>

namespace qx {

// Fills `video` from the snapshot in `directory`; false when a file is missing, short, or
// the state lacks the mode, the cursor or its shape.
bool readSnapshot(const std::string& directory, VideoState& video);

} // namespace qx

// SPDX-License-Identifier: MIT
// Loading a module from a file and starting a module image.
#pragma once

#include "music/radmodule.h"

#include <cstdint>
#include <string_view>

namespace qx {

// Reads `moduleSize` bytes at `fileOffset` of the file (0: to the end of the file, at most
// 65,528 bytes) into one heap block and starts it; the block is given back by the next
// stopMusic.  Only the first 79 characters of the name name the file.
MusicStatus playModuleFile(std::string_view fileName, int32_t fileOffset, int32_t moduleSize);

// Checks, indexes and starts an image that stays the caller's (status 0..4).
MusicStatus startModule(const uint8_t* moduleImage, uint32_t imageSize);

} // namespace qx

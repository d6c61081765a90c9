// SPDX-License-Identifier: MIT
// The show's picture: loading "qx-ends.dat" and the VGA scene that reveals it.
#pragma once

#include "vgascenes/scene_state.h"

#include <cstdint>

namespace qx {

// 64,001 bytes; offset n (1..64,000) holds the file's n-th byte and belongs to FrameBuffer
// offset n.  Offset 0 is never loaded (it is 0).  Allocated by loadPicture, never freed.
constexpr uint32_t pictureBufferBytes = 64001;
inline uint8_t*& PictureBuffer = vgaSceneState.PictureBuffer;

// Reads the whole picture file with 64,000 one-byte requests; any file or heap error ends
// the show through the run-time error path.
void loadPicture();

// Switches to mode 13h and reveals the picture: palette ramps and flicker, two slides, the
// upper part in full colour, the wipe of the lower band, then waits for a key and flushes.
void revealPicture();

// One whole-window move: FrameBuffer offsets k..k+63,999 go to 0..63,999 in ascending
// order.  The source reaches into the hidden offsets 64,000..65,535 and wraps at 65,536.
void moveWindow(uint16_t k);

} // namespace qx

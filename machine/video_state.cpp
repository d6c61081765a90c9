// SPDX-License-Identifier: MIT
#include "machine/platform.h"

#include <cstring>

namespace qx {

// Compares and copies only what the current mode shows, so leftovers in a hidden buffer never
// count as a difference. Both functions pick the buffers by mode: `vga` and `dac` for 13h, `text`
// for any other value.
bool sameOnDisplay(const VideoState& a, const VideoState& b) {
    if (a.mode != b.mode || a.cursorColumn != b.cursorColumn || a.cursorRow != b.cursorRow ||
        a.cursorFirst != b.cursorFirst || a.cursorLast != b.cursorLast) {
        return false;
    }
    if (a.mode == modeVga) {
        return std::memcmp(a.vga, b.vga, sizeof a.vga) == 0 &&
               std::memcmp(a.dac, b.dac, sizeof a.dac) == 0;
    }
    return std::memcmp(a.text, b.text, sizeof a.text) == 0;
}

void copyOnDisplay(VideoState& to, const VideoState& from) {
    to.mode = from.mode;
    to.cursorColumn = from.cursorColumn;
    to.cursorRow = from.cursorRow;
    to.cursorFirst = from.cursorFirst;
    to.cursorLast = from.cursorLast;
    // The other mode's buffers in `to` keep their old bytes, so it isn't a full copy.
    if (from.mode == modeVga) {
        std::memcpy(to.vga, from.vga, sizeof to.vga);
        std::memcpy(to.dac, from.dac, sizeof to.dac);
    } else {
        std::memcpy(to.text, from.text, sizeof to.text);
    }
}

} // namespace qx

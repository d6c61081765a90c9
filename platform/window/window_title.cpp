// SPDX-License-Identifier: MIT
#include "platform/window/window_title.h"

namespace qx {

// Adds each state only when it differs from the usual, then the key help. Mute takes the place of
// the volume: at 40 the title says (muted), or (volume 40%) once unmuted.
std::string windowTitle(bool paused, int volume, bool mute, const std::string& recording) {
    std::string title = "qx-ends";
    if (!recording.empty()) title += " (" + recording + ")";
    if (paused) title += " (paused)";
    if (mute) {
        title += " (muted)";
    } else if (volume != 100) {
        title += " (volume " + std::to_string(volume) + "%)";
    }
    title += "    Pause: pause   Ctrl+F11/F12: volume   Ctrl+Alt+M: mute   "
             "Ctrl+F5: screenshot   Ctrl+Shift+F5: record video   Ctrl+F6: record sound   "
             "Alt+Enter: full screen";
    return title;
}

} // namespace qx

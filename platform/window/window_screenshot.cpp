// SPDX-License-Identifier: MIT
#include "platform/window/window_screenshot.h"

#include "platform/record/file_names.h"
#include "platform/render/image_files.h"

namespace qx {

// Renders the given screen as it shows in the given blink phase and writes it under the next free
// PNG name; an empty name and a failed write both end in the error line.
std::string saveScreenshot(const std::string& directory, const VideoState& video,
                           BlinkPhase phase) {
    const std::string path = nextFreeFileName(directory, "png");
    if (!path.empty() && writePng(path, renderVideoFrame(video, phase)))
        return "screenshot saved as " + path;
    return "cannot write a screenshot into " +
           (directory.empty() ? std::string("the current folder") : directory);
}

} // namespace qx

// SPDX-License-Identifier: MIT
// The window's screenshot: the true 720x400 frame, as a PNG file.
#pragma once

#include "machine/platform.h"
#include "platform/render/renderer.h"

#include <string>

namespace qx {

// Writes `video` as it shows with blink phase `phase` into the next free qx-ends-NNN.png in
// `directory` (the current folder when empty).  Returns the line for the user: where it went,
// or that it could not be written.
std::string saveScreenshot(const std::string& directory, const VideoState& video, BlinkPhase phase);

} // namespace qx

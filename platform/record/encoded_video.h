// SPDX-License-Identifier: MIT
// The FFmpeg half of the video recorder (built only with FFmpeg's libraries).
#pragma once

#include "platform/record/video_recorder.h"

namespace qx {

// Null with `error` set when the file or an encoder cannot be opened.
std::unique_ptr<FrameSink> openEncodedVideo(const std::string& path, VideoContainer container,
                                            const VideoSettings& settings, std::string& error);

} // namespace qx

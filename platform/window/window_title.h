// SPDX-License-Identifier: MIT
// The window's title.
#pragma once

#include <string>

namespace qx {

// The window's title: the name, what the live keys do, and their state when not the usual.
std::string windowTitle(bool paused, int volume, bool mute, const std::string& recording);

} // namespace qx

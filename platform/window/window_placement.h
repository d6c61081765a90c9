// SPDX-License-Identifier: MIT
// Where the window opens: a remembered placement kept on a display that is there, or a
// 4:3 size that fits, centred.
#pragma once

#include "platform/render/rect.h"

#include <optional>
#include <vector>

namespace qx {

constexpr int minWindowWidth = 320;
constexpr int minWindowHeight = 240;

// `usable` holds each display's usable area (without panels), the first display first;
// `firstBounds` is the first display's whole area.  A remembered placement goes onto the
// display it overlaps most (the first when it overlaps none), no larger than that display
// and no smaller than the minimum, moved as little as needed to lie on it.  Without one
// the window is 960x720, or a smaller 4:3 size under 90% of the usable area (down to
// 640x480), centred on the first display.
// All in desktop coordinates.
Rect placeWindow(const std::optional<Rect>& remembered, const std::vector<Rect>& usable,
                 const Rect& firstBounds);

} // namespace qx

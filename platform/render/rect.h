// SPDX-License-Identifier: MIT
// A rectangle of pixels or of desktop coordinates: the left and top edges, the width and the
// height.  The one rectangle of the backends: the picture's place in the window, the window's
// place on the desktop, the parts of a picture to redraw.
#pragma once

namespace qx {

struct Rect {
    int x = 0, y = 0, w = 0, h = 0;
    bool empty() const { return w <= 0 || h <= 0; }
    bool operator==(const Rect&) const = default;
};

} // namespace qx

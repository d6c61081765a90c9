// SPDX-License-Identifier: MIT
#include "platform/window/window_placement.h"

#include <algorithm>
#include <cstdint>

namespace qx {

namespace {

// Picks the window's opening rectangle. placeWindow scores each display by its overlap with the
// remembered placement, then clamps the size before the position, whose range depends on the final
// size; without a placement or a display it centres a default size.
int64_t overlapArea(const Rect& a, const Rect& b) {
    const int64_t w = int64_t(std::min(a.x + a.w, b.x + b.w)) - std::max(a.x, b.x);
    const int64_t h = int64_t(std::min(a.y + a.h, b.y + b.h)) - std::max(a.y, b.y);
    return w > 0 && h > 0 ? w * h : 0;
}

} // namespace

Rect placeWindow(const std::optional<Rect>& remembered, const std::vector<Rect>& usable,
                 const Rect& firstBounds) {
    if (remembered && !remembered->empty() && !usable.empty()) {
        const Rect want = *remembered;
        Rect target = usable.front();
        // Starting at 0 with a strict comparison keeps the first display when none overlaps, and
        // the earlier one on a tie.
        int64_t best = 0;
        for (const Rect& d : usable) {
            const int64_t area = overlapArea(d, want);
            if (area > best) {
                best = area;
                target = d;
            }
        }
        Rect r;
        r.w = std::clamp(want.w, minWindowWidth, std::max(minWindowWidth, target.w));
        r.h = std::clamp(want.h, minWindowHeight, std::max(minWindowHeight, target.h));
        // The inner max keeps the upper bound from falling below the lower one on a display
        // smaller than the minimum size, which std::clamp does not allow.
        r.x = std::clamp(want.x, target.x, std::max(target.x, target.x + target.w - r.w));
        r.y = std::clamp(want.y, target.y, std::max(target.y, target.y + target.h - r.h));
        return r;
    }
    int w = 960, h = 720;
    if (!usable.empty() && usable.front().w > 0 && usable.front().h > 0) {
        // A usable area of 1024x768 gives limits of 921x691, so 960x720 steps down once, to
        // 800x600.
        while (w > 640 && (w > usable.front().w * 9 / 10 || h > usable.front().h * 9 / 10)) {
            w -= 160;
            h -= 120;
        }
    }
    return Rect{firstBounds.x + (firstBounds.w - w) / 2, firstBounds.y + (firstBounds.h - h) / 2, w,
                h};
}

} // namespace qx

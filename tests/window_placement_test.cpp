// SPDX-License-Identifier: MIT
// Where the window opens: a remembered placement stays on a display that is there.
#include "platform/window/window_placement.h"

#include <gtest/gtest.h>

namespace qx {
namespace {

TEST(WindowPlacement, RememberedPlacementIsKeptOnAVisibleDisplay) {
    const std::vector<Rect> one{{0, 0, 1920, 1040}}; // a panel below
    const std::vector<Rect> two{{0, 0, 1920, 1040}, {1920, 0, 1280, 1024}};
    const Rect bounds{0, 0, 1920, 1080};
    struct Case {
        const char* what;
        std::vector<Rect> usable;
        Rect remembered;
        Rect want;
    };
    const Case cases[] = {
        {"on the display: as it was", one, {100, 50, 800, 600}, {100, 50, 800, 600}},
        {"half off the right edge: moved back", one, {1500, 50, 800, 600}, {1120, 50, 800, 600}},
        {"on a display now gone: onto the first",
         one,
         {2200, 100, 800, 600},
         {1120, 100, 800, 600}},
        {"on the second display: stays there", two, {2200, 100, 800, 600}, {2200, 100, 800, 600}},
        {"mostly on the second: onto it", two, {1800, 100, 800, 600}, {1920, 100, 800, 600}},
        {"above and left of everything", one, {-5000, -300, 800, 600}, {0, 0, 800, 600}},
        {"larger than the display: its size", one, {0, 0, 4000, 3000}, {0, 0, 1920, 1040}},
        {"smaller than the minimum: the minimum", one, {10, 10, 100, 50}, {10, 10, 320, 240}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(placeWindow(c.remembered, c.usable, bounds), c.want) << c.what;
    }
}

TEST(WindowPlacement, WithoutOneA4By3WindowIsCentred) {
    EXPECT_EQ(placeWindow(std::nullopt, {{0, 0, 1920, 1040}}, {0, 0, 1920, 1080}),
              (Rect{480, 180, 960, 720}));
    // A small screen: the largest step under 90% of it.
    EXPECT_EQ(placeWindow(std::nullopt, {{0, 0, 1024, 768}}, {0, 0, 1024, 768}),
              (Rect{112, 84, 800, 600}));
    // An empty remembered size counts as none.
    EXPECT_EQ(placeWindow(Rect{5, 5, 0, 0}, {{0, 0, 1920, 1040}}, {0, 0, 1920, 1080}),
              (Rect{480, 180, 960, 720}));
}

} // namespace
} // namespace qx

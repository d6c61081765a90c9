// SPDX-License-Identifier: MIT
// The story page after the picture reveal and the credits at the end of the show.
#pragma once

#include <cstdint>
#include <string>

namespace qx {

// Text mode, a short pause, the 22 rows of the story in the attribute the IDE left (05h),
// then one key, dropped without a flush.
void storyScreen();

// Text mode, the 17 rows of the credits, the shimmering fade, then the wait for a fresh key
// that nags after about 45 seconds.  Returns with the cursor still hidden.
void creditsScreen();

// One fade pass: every character of the text screen but the space moves one code on
// (31 skips to 33, 255 wraps to 0); attributes and the cursor stay.
void cycleCharacters();

// Row `row` (from 1) of the story page as it is written, block letters included.
std::string storyRow(int row);

} // namespace qx

// SPDX-License-Identifier: MIT
// The show in a web page: the browser platform wired to the page's script (keys, frames,
// sound, the test hook), and the show run on the page's one thread.
#pragma once

#include "machine/platform.h"

namespace qx {

// Runs the show in the page; returns its exit code once the exit chain has run.
int runWebPage(ShowBody body);

} // namespace qx

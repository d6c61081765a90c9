// SPDX-License-Identifier: MIT
// The names of the files a user asks for from the window (screenshots, videos, sounds):
// qx-ends-001.png, qx-ends-002.mp4, ..., one numbering for all of them.
#pragma once

#include <string>

namespace qx {

// The first name "qx-ends-NNN.EXT" (NNN from 001, three digits at least) that is not taken
// in `directory`, as a path into it; a bare name when `directory` is empty (the current
// folder).  Empty when every number is taken or the folder cannot be looked into.
std::string nextFreeFileName(const std::string& directory, const std::string& extension);

} // namespace qx

// SPDX-License-Identifier: MIT
// Keeps a library's diagnostics off the terminal: sound libraries that find no card tend to
// write pages of them to standard error while a device is opened or closed.
#pragma once

#include <functional>
#include <string_view>

namespace qx {

// Runs `action` with standard error caught in a temporary file; afterwards passes on only
// the lines that begin with `keep` (the program's own, such as "qx-ends:").  When standard
// error cannot be caught, `action` runs with it as it is.
void runWithStandardErrorFiltered(const std::function<void()>& action, std::string_view keep);

} // namespace qx

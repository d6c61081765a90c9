// SPDX-License-Identifier: MIT
// File names as DOS saw them: one name matches a file whatever its letter case.
#pragma once

#include <filesystem>
#include <string_view>

namespace qx {

// The entry of `directory` whose name equals `name` ignoring ASCII letter case: the exact
// spelling when it exists, otherwise the first match in name order.  Empty when there is
// none (or the folder cannot be read).
std::filesystem::path findFileAnyCase(const std::filesystem::path& directory,
                                      std::string_view name);

} // namespace qx

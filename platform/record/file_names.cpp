// SPDX-License-Identifier: MIT
#include "platform/record/file_names.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

namespace qx {

namespace {
constexpr int lastFileNumber = 99999;
}

std::string nextFreeFileName(const std::string& directory, const std::string& extension) {
    namespace fs = std::filesystem;
    const fs::path dir = directory.empty() ? fs::path(".") : fs::path(directory);
    for (int n = 1; n <= lastFileNumber; ++n) {
        char name[40];
        std::snprintf(name, sizeof name, "qx-ends-%03d.%s", n, extension.c_str());
        // A link counts as taken even when it leads nowhere: nothing is written through one.
        std::error_code ec;
        const fs::file_type type = fs::symlink_status(dir / name, ec).type();
        if (type == fs::file_type::none) return {}; // the folder cannot be looked into
        if (type == fs::file_type::not_found)
            return (directory.empty() ? fs::path(name) : dir / name).string();
    }
    return {};
}

} // namespace qx

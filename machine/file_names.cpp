// SPDX-License-Identifier: MIT
#include "machine/file_names.h"

#include <algorithm>
#include <string>
#include <system_error>

namespace qx {

namespace {

bool equalIgnoringCase(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    // The sizes are compared first because this form of std::equal would read past the end of a
    // shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(),
                                              [&](char x, char y) { return lower(x) == lower(y); });
}

} // namespace

std::filesystem::path findFileAnyCase(const std::filesystem::path& directory,
                                      std::string_view name) {
    // The parent path of a bare file name is empty and cannot be listed, so "." stands in for it.
    const std::filesystem::path folder = directory.empty() ? "." : directory;
    std::error_code ec;
    if (std::filesystem::exists(folder / std::string(name), ec)) return folder / std::string(name);
    std::string best;
    for (const auto& entry : std::filesystem::directory_iterator(folder, ec)) {
        const std::string entryName = entry.path().filename().string();
        // Directory order is unspecified, so the smallest name in byte order is kept: of
        // "Song.dat" and "SONG.DAT", the latter wins, since 'O' sorts before 'o'.
        if (equalIgnoringCase(entryName, name) && (best.empty() || entryName < best))
            best = entryName;
    }
    if (best.empty()) return {};
    return folder / best;
}

} // namespace qx

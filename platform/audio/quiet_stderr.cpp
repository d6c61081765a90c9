// SPDX-License-Identifier: MIT
#include "platform/audio/quiet_stderr.h"

#include <cstdio>
#include <unistd.h>

namespace qx {

void runWithStandardErrorFiltered(const std::function<void()>& action, std::string_view keep) {
    std::fflush(stderr);
    std::FILE* captured = std::tmpfile();
    // A second descriptor keeps the real standard error reachable while descriptor 2 points at the
    // file. A saved value of -1 covers both a missing file and a failed dup, so the action still
    // runs exactly once.
    const int saved = captured != nullptr ? ::dup(STDERR_FILENO) : -1;
    if (saved < 0) {
        if (captured != nullptr) std::fclose(captured);
        action();
        return;
    }
    ::dup2(::fileno(captured), STDERR_FILENO);
    action();
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    // Writing left the file position at the end, so reading has to start over.
    std::rewind(captured);
    char line[512];
    while (std::fgets(line, sizeof line, captured) != nullptr)
        if (std::string_view(line).starts_with(keep)) std::fputs(line, stderr);
    std::fclose(captured);
}

} // namespace qx

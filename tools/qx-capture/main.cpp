// SPDX-License-Identifier: MIT
// qx-capture: records the show headlessly.  `qx-capture --help` lists the options.
#include "tools/qx-capture/capture.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

// Turns the parser's result into an exit code: an error goes to standard error, a run's code is
// passed on, and a text counts as printed only once the flush succeeds.
int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const qx::CaptureCommand command = qx::parseCaptureCommand(args);
    if (!command.error.empty()) {
        std::fprintf(stderr, "qx-capture: %s\n", command.error.c_str());
        return qx::exitUsage;
    }
    if (!command.options) {
        // Cleared first, so a failure that sets no errno is reported as EIO, not with a stale
        // reason.
        errno = 0;
        if (std::fputs(command.text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
        std::fprintf(stderr, "qx-capture: standard output: cannot write (%s)\n",
                     std::strerror(errno != 0 ? errno : EIO));
        return qx::exitIoError;
    }
    return qx::runCapture(*command.options);
}

// qx-capture: records the show headlessly.  `qx-capture --help` lists the options.
#include "tools/qx-capture/capture.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    const std::vector<std::string> args(argv + 1, argv + argc);
    const qx::CaptureCommand command = qx::parseCaptureCommand(args);
    if (!command.error.empty()) {
        std::fprintf(stderr, "qx-capture: %s\n", command.error.c_str());
        return qx::exitUsage;
    }
    if (!command.options) {
        std::fputs(command.text.c_str(), stdout);
        return std::fflush(stdout) == 0 && std::ferror(stdout) == 0 ? 0 : qx::exitIoError;
    }
    return qx::runCapture(*command.options);
}

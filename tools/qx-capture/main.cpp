// qx-capture: records the show headlessly.  See README.md for the options.
#include "tools/qx-capture/capture.h"

#include <cstdio>
#include <string>
#include <vector>

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    std::string error;
    const auto options = qx::parseCaptureOptions(args, error);
    if (!options) {
        std::fprintf(stderr, "qx-capture: %s\n", error.c_str());
        return qx::exitUsage;
    }
    return qx::runCapture(*options);
}

// qx-ends: takes no command line.  It shows the show in a window when a display can be
// opened, otherwise in the terminal when standard output is one, and otherwise says why it
// cannot run.
#include "platform/main/data_search.h"
#include "show/sequence.h"

#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <unistd.h>

#if QX_HAVE_WINDOW
#include "platform/window/window_backend.h"
#endif
#if QX_HAVE_TERMINAL
#include "platform/terminal/terminal_backend.h"
#endif

namespace {

constexpr int exitNoInput = 66;

// Points the show at its data folder: `given` (--data-dir) when there is one, otherwise the
// first of the current directory, the program's folder and the installed data folder that
// holds a data file.  False, after a message, when the given folder does not exist.
bool chooseDataDirectory(const std::optional<std::string>& given) {
    if (given && !given->empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(*given, ec)) {
            std::fprintf(stderr, "qx-ends: data directory %s does not exist\n", given->c_str());
            return false;
        }
    }
    qx::useDataPlace("qx-ends", given);
    return true;
}

} // namespace

int main() {
    if (!chooseDataDirectory(std::nullopt)) return exitNoInput;
#if QX_HAVE_WINDOW
    if (qx::windowDisplayAvailable()) return qx::runWindowShow(qx::runShow);
#endif
#if QX_HAVE_TERMINAL
    if (isatty(STDOUT_FILENO) != 0 && isatty(STDIN_FILENO) != 0)
        return qx::runTerminalShow(qx::runShow);
#endif
#if QX_HAVE_WINDOW || QX_HAVE_TERMINAL
    std::fprintf(stderr, "qx-ends: no display can be opened and standard output is not a "
                         "terminal, so there is nowhere to show the show\n");
#else
    std::fprintf(stderr, "qx-ends: this build has neither the window nor the terminal backend, "
                         "so there is nowhere to show the show (use qx-capture to record it)\n");
#endif
    return 1;
}

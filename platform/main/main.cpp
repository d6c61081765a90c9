// qx-ends: takes no command line.  It shows the show in a window when a display can be
// opened, otherwise in the terminal when standard output is one, and otherwise says why it
// cannot run.
#include "show/sequence.h"

#include <cstdio>
#include <unistd.h>

#if QX_HAVE_WINDOW
#include "platform/window/window_backend.h"
#endif
#if QX_HAVE_TERMINAL
#include "platform/terminal/terminal_backend.h"
#endif

int main() {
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

// qx-ends: shows the show in a window when a display can be opened, otherwise in the
// terminal when standard output is one, and otherwise says why it cannot run.
//
// Temporary: reads only --fullscreen, --volume N, --mute and --scale sharp|pixel|crt for
// the window until the full command line arrives.
#include "show/sequence.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

#if QX_HAVE_WINDOW
#include "platform/window/window_backend.h"
#endif
#if QX_HAVE_TERMINAL
#include "platform/terminal/terminal_backend.h"
#endif

int main(int argc, char** argv) {
#if QX_HAVE_WINDOW
    qx::WindowOptions options;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--fullscreen") {
            options.fullscreen = true;
        } else if (arg == "--mute") {
            options.mute = true;
        } else if (arg == "--volume" && i + 1 < argc) {
            char* end = nullptr;
            const long v = std::strtol(argv[++i], &end, 10);
            if (*end != 0 || v < 0 || v > 100) {
                std::fprintf(stderr, "qx-ends: --volume takes 0..100, not %s\n", argv[i]);
                return 64;
            }
            options.volume = int(v);
        } else if (arg == "--scale" && i + 1 < argc) {
            const std::string s = argv[++i];
            if (s == "sharp") {
                options.scale = qx::WindowScale::sharp;
            } else if (s == "pixel") {
                options.scale = qx::WindowScale::pixel;
            } else if (s == "crt") {
                options.scale = qx::WindowScale::crt;
            } else {
                std::fprintf(stderr, "qx-ends: --scale takes sharp, pixel or crt, not %s\n",
                             s.c_str());
                return 64;
            }
        } else {
            std::fprintf(stderr, "qx-ends: unknown argument %s\n", arg.c_str());
            return 64;
        }
    }
    if (qx::windowDisplayAvailable()) return qx::runWindowShow(qx::runShow, options);
#else
    (void)argc;
    (void)argv;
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

// SPDX-License-Identifier: MIT
// qx-ends: the show.  It plays in a window when a display can be opened, otherwise in the
// terminal when standard input and output are one, and otherwise says why it cannot run.
// The command line and the settings file choose the backend, the window's mode, sound and
// scaling, and the data folder; the command line wins over the file.
#include "machine/machine.h"
#include "platform/main/data_search.h"
#include "platform/main/settings.h"
#include "show/sequence.h"

#include "platform/main/help_format.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

#if QX_HAVE_WINDOW
#include "platform/window/window_backend.h"
#endif
#if QX_HAVE_TERMINAL
#include "platform/terminal/terminal_backend.h"
#endif

namespace {

constexpr int exitCannotRun = 1;
constexpr int exitUsage = 64;
constexpr int exitNoInput = 66;
constexpr int exitIoError = 74;

// The keys, as --help lists them.
const char* const keysHelp = R"(Keys:
  }                   at the warning: starts the show (any other key ends it)
  Ctrl+C, Ctrl+Break  the break key: the show writes ^C and ends
In the window:
  Alt+Enter           fullscreen on and off
  Pause, Alt+Pause    pause and resume the whole show
  Ctrl+F5             screenshot (PNG)
  Ctrl+Alt+F5, Ctrl+Shift+F5
                      start or stop recording video with sound (MP4)
  Ctrl+F6             start or stop recording sound (WAV)
  Ctrl+F11, Ctrl+F12  volume down, up
  Ctrl+Alt+M          mute on and off
)";

const char* const exitCodesHelp =
    "Exit codes: 0 the show's normal end or any key but } at the gate; 255 the break key, "
    "the window closed, a signal or the display lost; 2 to 5, 100, 150 and up, 203 the "
    "show's run-time errors; "
    "1 no display and no terminal (or the backend asked for cannot run); 64 a usage error; "
    "66 the data folder does not exist.";

// Points the show at its data folder: `given` (--data-dir or the settings file) when there
// is one, otherwise the first of the current directory, the program's folder and the
// installed data folder that holds a data file.  False, after a message naming `source`,
// when the given folder does not exist.
bool chooseDataDirectory(const std::optional<std::string>& given, const std::string& source) {
    if (given && !given->empty()) {
        std::error_code ec;
        if (!std::filesystem::is_directory(*given, ec)) {
            std::fprintf(stderr, "qx-ends: the data folder %s%s does not exist\n", given->c_str(),
                         source.c_str());
            return false;
        }
    }
    qx::useDataPlace("qx-ends", given && !given->empty() ? given : std::nullopt);
    return true;
}

// Prints a text for standard output (the help, the version); the exit code, 74 with a line
// saying why when it cannot be written.
int printText(const std::string& text) {
    errno = 0;
    const bool ok = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
    if (ok) return 0;
    std::fprintf(stderr, "qx-ends: standard output: cannot write (%s)\n",
                 std::strerror(errno != 0 ? errno : EIO));
    return exitIoError;
}

enum class Backend { any, window, terminal };

struct CommandLine {
    Backend backend = Backend::any;
    qx::Settings chosen; // what the options choose; none: as the settings file says
    std::optional<std::string> config;
    bool noConfig = false;
};

// Parses the command line; nothing when the program is to leave at once with `exitCode`.
std::optional<CommandLine> parseCommandLine(int argc, char** argv, int& exitCode) {
    CommandLine c;
    CLI::App app(qx::wrapText("qx-ends plays a 1990s DOS farewell show: in a window when a "
                              "display can be opened, otherwise in the terminal.",
                              qx::helpWidth),
                 "qx-ends");
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.set_help_flag("--help", "print this help and exit");
    app.set_version_flag("--version", std::string("qx-ends ") + QX_VERSION,
                         "print the version and exit");
    qx::useWrappingHelp(app, 26);
    bool forceWindow = false, forceTerminal = false;
    app.add_flag("--window", forceWindow,
                 "play in the window; fail if no display can be opened (default: "
                 "the window if it can, else the terminal)");
    app.add_flag("--terminal", forceTerminal, "play in the terminal, even with a display");
    bool fullscreen = false, mute = false;
    auto* fullscreenFlag = app.add_flag("--fullscreen", fullscreen,
                                        "start fullscreen; --fullscreen=false starts in a window "
                                        "whatever the settings say (default: a window)");
    app.add_option("--volume", c.chosen.volume,
                   "the window's sound volume in percent, 0..100 "
                   "(default 100)")
        ->type_name("N")
        ->check(CLI::Range(0, 100).description(""));
    auto* muteFlag = app.add_flag("--mute", mute,
                                  "start with the sound muted; --mute=false unmuted whatever "
                                  "the settings say (default: not muted)");
    app.add_option("--scale", c.chosen.scale,
                   "how the picture is scaled: sharp (crisp pixels, smoothly placed), pixel "
                   "(nearest, whole multiples where they fit) or crt (scanlines); default sharp")
        ->type_name("MODE")
        ->check(CLI::IsMember({"sharp", "pixel", "crt"}).description(""));
    app.add_option("--data-dir", c.chosen.dataDir,
                   "read the data files (qx-ends.dat, qx-ends.snd) from DIR only (default: the "
                   "current directory if it holds one, else the program's folder, else the "
                   "installed share/qx-ends)")
        ->type_name("DIR");
    app.add_option("--record-dir", c.chosen.recordDir,
                   "write screenshots and recordings into DIR (default: the current directory)")
        ->type_name("DIR");
    app.add_option("--config", c.config,
                   "read the settings from FILE (default: "
                   "$XDG_CONFIG_HOME/qx-ends/qx-ends.conf or "
                   "~/.config/qx-ends/qx-ends.conf)")
        ->type_name("FILE");
    app.add_flag("--no-config", c.noConfig, "read no settings file and write none");
    app.footer(std::string(keysHelp) + "\n" + qx::wrapText(exitCodesHelp, qx::helpWidth));
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        exitCode = printText(app.help());
        return std::nullopt;
    } catch (const CLI::CallForVersion& e) {
        exitCode = printText(std::string(e.what()) + "\n");
        return std::nullopt;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "qx-ends: %s (see --help)\n", e.what());
        exitCode = exitUsage;
        return std::nullopt;
    }
    const char* clash = forceWindow && forceTerminal         ? "--window and --terminal"
                        : c.config.has_value() && c.noConfig ? "--config and --no-config"
                                                             : nullptr;
    if (clash != nullptr) {
        std::fprintf(stderr, "qx-ends: %s cannot be given together (see --help)\n", clash);
        exitCode = exitUsage;
        return std::nullopt;
    }
    if (fullscreenFlag->count() > 0) c.chosen.fullscreen = fullscreen;
    if (muteFlag->count() > 0) c.chosen.mute = mute;
    if (forceWindow) c.backend = Backend::window;
    if (forceTerminal) c.backend = Backend::terminal;
    return c;
}

#if QX_HAVE_WINDOW
qx::WindowScale scaleNamed(const std::string& name) {
    if (name == "pixel") return qx::WindowScale::pixel;
    if (name == "crt") return qx::WindowScale::crt;
    return qx::WindowScale::sharp;
}
#endif

#if QX_HAVE_TERMINAL
// Why the terminal cannot be used, or empty when it can.
std::string terminalProblem() {
    const bool in = isatty(STDIN_FILENO) != 0, out = isatty(STDOUT_FILENO) != 0;
    if (in && out) return {};
    if (!in && !out) return "standard input and standard output are not terminals";
    return in ? "standard output is not a terminal" : "standard input is not a terminal";
}
#endif

} // namespace

namespace {

int runProgram(int argc, char** argv) {
    int exitCode = 0;
    const std::optional<CommandLine> line = parseCommandLine(argc, argv, exitCode);
    if (!line) return exitCode;

    // The settings file, under the command line.
    std::string settingsPath;
    qx::Settings fromFile;
    if (!line->noConfig) {
        settingsPath = line->config.value_or(qx::defaultSettingsPath());
        std::vector<std::string> warnings;
        std::error_code ec;
        if (line->config && !std::filesystem::exists(settingsPath, ec))
            std::fprintf(stderr, "qx-ends: %s: no such file; the defaults are used\n",
                         settingsPath.c_str());
        fromFile = qx::loadSettings(settingsPath, warnings);
        for (const std::string& w : warnings) std::fprintf(stderr, "qx-ends: %s\n", w.c_str());
    }
    const qx::Settings settings = qx::overlay(line->chosen, fromFile);

    const std::string source = line->chosen.dataDir ? "" : " (data-dir in " + settingsPath + ")";
    if (!chooseDataDirectory(settings.dataDir, source)) return exitNoInput;

#if QX_HAVE_WINDOW
    std::string displayProblem; // " (which display: why)" when a named display failed
    if (line->backend != Backend::terminal) {
        if (qx::windowDisplayAvailable(&displayProblem)) {
            qx::WindowOptions options;
            options.fullscreen = settings.fullscreen.value_or(options.fullscreen);
            options.volume = settings.volume.value_or(options.volume);
            options.mute = settings.mute.value_or(options.mute);
            options.scale = scaleNamed(settings.scale.value_or("sharp"));
            options.recordDirectory = settings.recordDir.value_or(options.recordDirectory);
            options.geometry = settings.placement;
            if (!settingsPath.empty()) {
                options.geometryChanged = [settingsPath](const qx::Rect& g) {
                    std::string error;
                    if (!qx::savePlacement(settingsPath, g, error))
                        std::fprintf(stderr, "qx-ends: the window's place is not kept: %s\n",
                                     error.c_str());
                };
            }
            options.debugLines = std::getenv("QX_WINDOW_DEBUG") != nullptr;
            options.timingLine = std::getenv("QX_WINDOW_TIMING") != nullptr;
            return qx::runWindowShow(qx::runShow, options);
        }
        if (!displayProblem.empty()) displayProblem = " (" + displayProblem + ")";
        if (line->backend == Backend::window) {
            std::fprintf(stderr, "qx-ends: --window: no display can be opened%s\n",
                         displayProblem.c_str());
            return exitCannotRun;
        }
    }
#else
    if (line->backend == Backend::window) {
        std::fprintf(stderr, "qx-ends: --window: this build has no window backend\n");
        return exitCannotRun;
    }
#endif

#if QX_HAVE_TERMINAL
    const std::string problem = terminalProblem();
    if (problem.empty()) return qx::runTerminalShow(qx::runShow);
    if (line->backend == Backend::terminal) {
        std::fprintf(stderr, "qx-ends: --terminal: %s\n", problem.c_str());
        return exitCannotRun;
    }
#if QX_HAVE_WINDOW
    std::fprintf(stderr,
                 "qx-ends: no display can be opened%s and %s, so there is nowhere to show the "
                 "show\n",
                 displayProblem.c_str(), problem.c_str());
#else
    std::fprintf(stderr,
                 "qx-ends: %s and this build has no window, so there is nowhere to "
                 "show the show\n",
                 problem.c_str());
#endif
#else
    if (line->backend == Backend::terminal) {
        std::fprintf(stderr, "qx-ends: --terminal: this build has no terminal backend\n");
        return exitCannotRun;
    }
    std::fprintf(stderr, "qx-ends: this build has neither the window nor the terminal backend, "
                         "so there is nowhere to show the show (use qx-capture to record it)\n");
#endif
    return exitCannotRun;
}

} // namespace

int main(int argc, char** argv) {
    try {
        return runProgram(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qx-ends: %s\n", e.what());
        return exitCannotRun;
    }
}

// SPDX-License-Identifier: MIT
// qx-ends: the show.  It plays in a window when a display can be opened, otherwise in the
// terminal when standard input and output are one, and otherwise says why it cannot run.
// The command line and the settings file choose the backend, the window's mode, sound and
// scaling, and the data folder; the command line wins over the file.
#include "machine/machine.h"
#include "platform/main/settings.h"
#include "platform/programs/data_search.h"
#include "show/sequence.h"

#include "platform/programs/help_format.h"

#include <CLI/CLI.hpp>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <sysexits.h>
#include <unistd.h>
#include <vector>

#if QX_HAVE_WINDOW
#include "platform/window/window_backend.h"
#include "platform/window/window_controls.h"
#endif
#if QX_HAVE_TERMINAL
#include "platform/terminal/terminal_backend.h"
#endif

namespace {

constexpr int exitCannotRun = 1;

// The keys, as --help lists them: the show's own, then the window's from its controls table.
std::string keysHelp() {
    std::string help = R"(Keys:
  }                   at the warning: starts the show (any other key ends it)
  Ctrl+C, Ctrl+Break  the break key: the show writes ^C and ends
)";
#if QX_HAVE_WINDOW
    constexpr size_t column = 22; // where the words begin, as in the lines above
    help += "In the window:\n";
    for (const qx::WindowControlGroup& g : qx::windowControlGroups()) {
        std::string keys = "  ";
        for (const std::string& label : g.labels) keys += (keys.size() > 2 ? ", " : "") + label;
        keys += keys.size() + 2 <= column ? std::string(column - keys.size(), ' ')
                                          : "\n" + std::string(column, ' ');
        help += keys + g.does + "\n";
    }
#endif
    return help;
}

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

// Prints a text for standard output (the help, the version); the exit code, EX_IOERR with a line
// saying why when it cannot be written.
int printText(const std::string& text) {
    errno = 0;
    const bool ok = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
    if (ok) return 0;
    std::fprintf(stderr, "qx-ends: standard output: cannot write (%s)\n",
                 std::strerror(errno != 0 ? errno : EIO));
    return EX_IOERR;
}

struct CommandLine {
    std::string backend; // the backend asked for by name ("window"); empty: the first that can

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
    app.footer(keysHelp() + "\n" + qx::wrapText(exitCodesHelp, qx::helpWidth));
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
        exitCode = EX_USAGE;
        return std::nullopt;
    }
    const char* clash = forceWindow && forceTerminal         ? "--window and --terminal"
                        : c.config.has_value() && c.noConfig ? "--config and --no-config"
                                                             : nullptr;
    if (clash != nullptr) {
        std::fprintf(stderr, "qx-ends: %s cannot be given together (see --help)\n", clash);
        exitCode = EX_USAGE;
        return std::nullopt;
    }
    if (fullscreenFlag->count() > 0) c.chosen.fullscreen = fullscreen;
    if (muteFlag->count() > 0) c.chosen.mute = mute;
    if (forceWindow) c.backend = "window";
    if (forceTerminal) c.backend = "terminal";
    return c;
}

#if QX_HAVE_WINDOW
qx::WindowScale scaleNamed(const std::string& name) {
    if (name == "pixel") return qx::WindowScale::pixel;
    if (name == "crt") return qx::WindowScale::crt;
    return qx::WindowScale::sharp;
}

int runWindow(const qx::Settings& settings, const std::string& settingsPath) {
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
    // Test hooks: the window's state as it opened, and when the first picture was shown.
    options.debugLines = std::getenv("QX_WINDOW_DEBUG") != nullptr;
    options.timingLine = std::getenv("QX_WINDOW_TIMING") != nullptr;
    return qx::runWindowShow(qx::runShow, options);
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

// A place to show the show.  `available` says whether it can run here, and when it cannot,
// sets `why` to a phrase that reads after "--NAME: " and joins others with "and".
struct Backend {
    std::string name; // as its option calls it: --window, --terminal
    std::function<bool(std::string& why)> available;
    std::function<int()> run;
};

// Every backend the program knows, in the order they are tried when none is asked for.
constexpr const char* backendNames[] = {"window", "terminal"};

// The backends this build has, in that order.
std::vector<Backend> buildBackends(const qx::Settings& settings, const std::string& settingsPath) {
    std::vector<Backend> rows;
#if QX_HAVE_WINDOW
    rows.push_back({"window",
                    [](std::string& why) {
                        std::string display; // which display and why, when a named one failed
                        if (qx::windowDisplayAvailable(&display)) return true;
                        why = "no display can be opened";
                        if (!display.empty()) why += " (" + display + ")";
                        return false;
                    },
                    [&settings, settingsPath] { return runWindow(settings, settingsPath); }});
#else
    (void)settings;
    (void)settingsPath;
#endif
#if QX_HAVE_TERMINAL
    rows.push_back({"terminal",
                    [](std::string& why) {
                        why = terminalProblem();
                        return why.empty();
                    },
                    [] { return qx::runTerminalShow(qx::runShow); }});
#endif
    return rows;
}

// Runs the backend named `asked`, or with none named the first that can run; otherwise says
// why none can.
int runBackend(const std::vector<Backend>& rows, const std::string& asked) {
    if (!asked.empty()) {
        for (const Backend& b : rows) {
            if (b.name != asked) continue;
            std::string why;
            if (b.available(why)) return b.run();
            std::fprintf(stderr, "qx-ends: --%s: %s\n", asked.c_str(), why.c_str());
            return exitCannotRun;
        }
        std::fprintf(stderr, "qx-ends: --%s: this build has no %s backend\n", asked.c_str(),
                     asked.c_str());
        return exitCannotRun;
    }
    if (rows.empty()) {
        std::fprintf(stderr,
                     "qx-ends: this build has neither the window nor the terminal backend, "
                     "so there is nowhere to show the show (use qx-capture to record it)\n");
        return exitCannotRun;
    }
    std::string reasons;
    for (const Backend& b : rows) {
        std::string why;
        if (b.available(why)) return b.run();
        reasons += (reasons.empty() ? "" : " and ") + why;
    }
    for (const char* name : backendNames) {
        bool built = false;
        for (const Backend& b : rows) built = built || b.name == name;
        if (!built) reasons += std::string(" and this build has no ") + name;
    }
    std::fprintf(stderr, "qx-ends: %s, so there is nowhere to show the show\n", reasons.c_str());
    return exitCannotRun;
}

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
    if (!chooseDataDirectory(settings.dataDir, source)) return EX_NOINPUT;

    return runBackend(buildBackends(settings, settingsPath), line->backend);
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

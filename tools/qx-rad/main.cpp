// SPDX-License-Identifier: MIT
// qx-rad: a small player for RAD 1.0 modules built on the show's own music subsystem.
// `qx-rad --help` lists the commands:
//
//   qx-rad info FILE                     index, instruments, order list, pattern use
//   qx-rad log FILE --ticks N            the register writes of each of the first N ticks
//   qx-rad wav FILE OUT.wav --seconds S  16-bit stereo at 49,716 Hz
//   qx-rad play FILE [--seconds S]       through the sound device, with a progress line
//   qx-rad build SONG.txt -o OUT.rad     the module text format, compiled
//   qx-rad dump FILE.rad                 a module as text
//
// The module runs exactly as in the show: the timer service is installed (chip detection
// included), the module started, and the audio clock calls the music interrupt at the PIT
// period in sample time while it renders the card.
//
// Exit codes: 0 done; 1 the input is not a module that plays (or the text does not
// compile); 64 a usage error; 66 the input cannot be read; 74 an output cannot be written.
#include "machine/machine.h"
#include "machine/pc.h"
#include "machine/platform.h"
#include "music/music.h"
#include "platform/virtual/null_platform.h"
#include "show/boot.h"

#ifdef QX_RAD_HAS_AUDIO
#include "platform/audio/audio_output.h"
#include "platform/audio/quiet_stderr.h"
#endif
#ifdef QX_RAD_HAS_RADTEXT
#include "tools/radtext/radtext.h"
#endif

#include "platform/programs/help_format.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <exception>
#include <fcntl.h>
#include <functional>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sysexits.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace qx {
namespace {

constexpr int exitOk = 0;
constexpr int exitBad = 1;
constexpr int exitUsage = EX_USAGE;
constexpr int exitNoInput = EX_NOINPUT;
constexpr int exitIoError = EX_IOERR;

constexpr double maxSeconds = 3600;
constexpr long long maxTicks = 10'000'000;

// A machine with no screen, no keys and no speaker: time jumps in the waits, the audio
// clock runs on its own and the register writes go to `onEvent`.
class ToolPlatform final : public NullPlatform {
public:
    std::function<void(const ShowEvent&)> onEvent;

    void dosWrite(std::string_view text) override {
        std::fwrite(text.data(), 1, text.size(), stdout);
    }
    void record(const ShowEvent& e) override {
        if (onEvent) onEvent(e);
    }
    bool recording() const override { return static_cast<bool>(onEvent); }
};

// ---------------------------------------------------------------- input

// What kind of file a mode names, for the message that it is not a file to read.
const char* specialKind(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

// Reads at most `limit` bytes of the regular file at `path`.  Opened without blocking (a
// FIFO with no writer never holds the program up) and refused when it is not a regular
// file; false with one line on standard error otherwise.
bool readInput(const std::string& path, size_t limit, std::string& bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        std::fprintf(stderr, "qx-rad: %s: cannot read (%s)\n", path.c_str(), std::strerror(errno));
        return false;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        std::fprintf(stderr, "qx-rad: %s: is %s, not a file to read\n", path.c_str(),
                     specialKind(st.st_mode));
        ::close(fd);
        return false;
    }
    bytes.clear();
    char buf[65536];
    while (bytes.size() < limit) {
        const ssize_t n = ::read(fd, buf, std::min(sizeof buf, limit - bytes.size()));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            std::fprintf(stderr, "qx-rad: %s: cannot read (%s)\n", path.c_str(),
                         std::strerror(errno));
            ::close(fd);
            return false;
        }
        if (n == 0) break;
        bytes.append(buf, size_t(n));
    }
    ::close(fd);
    return true;
}

// A module's bytes as the show reads them: from offset 0, at most 65,528 bytes.  Exit code
// 0 when read, else the one to leave with.
int readModule(const std::string& path, std::vector<uint8_t>& image) {
    std::string bytes;
    if (!readInput(path, maxModuleSize, bytes)) return exitNoInput;
    if (bytes.empty()) {
        std::fprintf(stderr, "qx-rad: %s: the file is empty, not a module\n", path.c_str());
        return exitBad;
    }
    image.assign(bytes.begin(), bytes.end());
    return exitOk;
}

// What is wrong with a module that does not play, in words.
std::string moduleProblem(MusicStatus s, const std::vector<uint8_t>& image) {
    switch (s) {
    case MusicStatus::notRad: return "not a RAD module (it does not begin with \"RAD \")";
    case MusicStatus::badVersion: {
        char text[64];
        std::snprintf(text, sizeof text, "not a RAD 1.0 module (version byte %02Xh, not 10h)",
                      image.size() > 16 ? unsigned(image[16]) : 0u);
        return text;
    }
    case MusicStatus::fileError: return "the module is cut short or damaged";
    case MusicStatus::noMemory: return "the module does not fit the show's memory";
    case MusicStatus::noChip: return "no FM card was found";
    default: return std::string("the module does not play (") + musicStatusName(s) + ")";
    }
}

// Starts the module on a fresh machine; false with a message saying why it does not play.
bool startPlayer(ToolPlatform& platform, const std::string& path,
                 const std::vector<uint8_t>& image) {
    bootMachine(platform);
    installMusicTimer();
    const MusicStatus s = startModule(image.data(), uint32_t(image.size()));
    if (s != MusicStatus::plays) {
        std::fprintf(stderr, "qx-rad: %s: %s\n", path.c_str(), moduleProblem(s, image).c_str());
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- output

// What standard output is, for messages: "standard output (/dev/full)".
std::string standardOutputName() {
    char target[256];
    const ssize_t n = ::readlink("/proc/self/fd/1", target, sizeof target - 1);
    if (n <= 0) return "standard output";
    return "standard output (" + std::string(target, size_t(n)) + ")";
}

// The first failed write to standard output, for the message (a later flush may no longer
// know why).
int standardOutputError = 0;

void noteStandardOutput(bool written) {
    if (!written && standardOutputError == 0) standardOutputError = errno != 0 ? errno : EIO;
}

// Closes standard output, the command's last use of it, and reports a failed write of
// anything written to it or a failed close.
int finishStandardOutput() {
    const std::string name = standardOutputName();
    errno = 0;
    noteStandardOutput(std::fflush(stdout) == 0);
    if (std::ferror(stdout) != 0) noteStandardOutput(false);
    errno = 0;
    noteStandardOutput(std::fclose(stdout) == 0);
    if (standardOutputError == 0) return exitOk;
    std::fprintf(stderr, "qx-rad: %s: cannot write (%s)\n", name.c_str(),
                 std::strerror(standardOutputError));
    return exitIoError;
}

// An output file written in pieces and checked to its close.  A regular file that could
// not be written whole is removed; a device (such as a terminal or /dev/null) is written
// in place and left alone.
class OutputFile {
public:
    // `shown` names the file in messages when it is written under a temporary name.
    explicit OutputFile(std::string path, std::string shown = {})
        : path_(std::move(path)), shown_(shown.empty() ? path_ : std::move(shown)) {}
    ~OutputFile() {
        if (f_ != nullptr) std::fclose(f_);
    }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    bool open() {
        f_ = std::fopen(path_.c_str(), "wb");
        if (f_ == nullptr) return fail(errno);
        struct stat st {};
        regular_ = ::fstat(::fileno(f_), &st) == 0 && S_ISREG(st.st_mode);
        return true;
    }
    void write(const void* data, size_t size) {
        if (error_ == 0 && std::fwrite(data, 1, size, f_) != size)
            error_ = errno != 0 ? errno : EIO;
    }
    // Closes the file; false (with the message given, the partial file removed) when any
    // write or the close failed.
    bool close() {
        errno = 0;
        if (std::fflush(f_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
        if (std::fclose(f_) != 0 && error_ == 0) error_ = errno != 0 ? errno : EIO;
        f_ = nullptr;
        if (error_ == 0) return true;
        if (regular_) std::remove(path_.c_str());
        return fail(error_);
    }

private:
    bool fail(int error) {
        std::fprintf(stderr, "qx-rad: %s: cannot write (%s)\n", shown_.c_str(),
                     std::strerror(error));
        return false;
    }

    std::string path_;
    std::string shown_;
    std::FILE* f_ = nullptr;
    bool regular_ = false;
    int error_ = 0;
};

// ---------------------------------------------------------------- info

int infoCommand(const std::string& path) {
    std::vector<uint8_t> image;
    if (const int code = readModule(path, image); code != exitOk) return code;
    ModuleHeader h;
    const MusicStatus s = indexModule(image.data(), uint32_t(image.size()), h);
    if (s != MusicStatus::plays) {
        std::fprintf(stderr, "qx-rad: %s: %s\n", path.c_str(), moduleProblem(s, image).c_str());
        return exitBad;
    }
    std::printf("file          %s (%zu bytes)\n", path.c_str(), image.size());
    const RadModule& m = radModule;
    std::printf("speed         %d ticks per line\n", h.initialSpeed);
    std::printf("timer         %s\n", h.slowTimer ? "standard rate (18.2 ticks/s)" : "50 ticks/s");
    std::printf("description   %s\n", (image[17] & 0x80) ? "present" : "none");
    std::printf("instruments  ");
    int defined = 0;
    for (int n = 1; n <= instrumentCount; ++n) {
        if (m.instrumentPos[n] == 0) continue;
        ++defined;
        std::printf("\n  %2d at %5u:", n, unsigned(m.instrumentPos[n]));
        for (int i = 0; i < instrumentBytes; ++i)
            std::printf(" %02X", image[m.instrumentPos[n] + i]);
    }
    std::printf(defined == 0 ? " none\n" : "\n");
    std::printf("order list    %u entries at %u:", unsigned(m.orderLength),
                unsigned(m.orderListPos));
    bool used[patternCount] = {};
    for (uint32_t i = 0; i < m.orderLength; ++i) {
        const uint8_t e = imageByte(m.orderListPos + i);
        if (e & 0x80) {
            std::printf(" ->%d", e & 0x7F);
        } else {
            std::printf(" %d", e);
            if (e < patternCount) used[e] = true;
        }
    }
    std::printf("\npatterns      table at %u\n", unsigned(m.patternTablePos));
    for (int p = 0; p < patternCount; ++p) {
        const uint16_t pos = patternPosition(uint8_t(p));
        if (pos == 0 && !used[p]) continue;
        // Count the stored lines and entries, reading as the player does.
        int lines = 0, entries = 0;
        uint32_t q = pos;
        bool cut = false;
        while (q != 0) {
            const uint8_t lb = imageByte(q);
            ++lines;
            ++q;
            for (;;) {
                if (!inImage(q, 3)) {
                    cut = true;
                    break;
                }
                const uint8_t ch = imageByte(q);
                const bool param = (imageByte(q + 2) & 0x0F) != 0;
                q += param ? 4 : 3;
                ++entries;
                if (ch & 0x80) break;
            }
            if (cut || (lb & 0x80) || q >= m.imageSize) {
                cut = cut || (!(lb & 0x80));
                break;
            }
        }
        std::printf("  %2d %s at %5u: %d stored lines, %d entries%s\n", p,
                    used[p] ? "played" : "unused", unsigned(pos), lines, entries,
                    cut ? " (cut short by the end of the file)" : "");
    }
    std::printf("status        plays\n");
    return finishStandardOutput();
}

// ---------------------------------------------------------------- log

int logCommand(const std::string& path, int ticks) {
    std::vector<uint8_t> image;
    if (const int code = readModule(path, image); code != exitOk) return code;
    ToolPlatform platform;
    if (!startPlayer(platform, path, image)) return exitBad;
    int tick = -1;
    std::string line;
    auto flush = [&] {
        if (tick >= 0) noteStandardOutput(std::printf("%6d %s\n", tick, line.c_str()) >= 0);
        line.clear();
    };
    platform.onEvent = [&](const ShowEvent& e) {
        if (e.kind == ShowEvent::Kind::tick) {
            flush();
            ++tick;
        } else if (e.kind == ShowEvent::Kind::opl && tick >= 0) {
            char w[16];
            std::snprintf(w, sizeof w, "%s%02X=%02X", line.empty() ? "" : " ", e.reg,
                          unsigned(e.value));
            line += w;
        }
    };
    std::printf("# tick  register=value ...\n");
    // Runs until tick N + 1 begins, which prints the last of the N; stops early when the
    // output cannot take more.
    while (tick < ticks && std::ferror(stdout) == 0) runAudioClock(nullptr, 256);
    return finishStandardOutput();
}

// ---------------------------------------------------------------- wav

void put16(uint8_t*& p, uint16_t v) {
    *p++ = uint8_t(v);
    *p++ = uint8_t(v >> 8);
}
void put32(uint8_t*& p, uint32_t v) {
    put16(p, uint16_t(v));
    put16(p, uint16_t(v >> 16));
}

int wavCommand(const std::string& path, const std::string& out, double seconds) {
    std::vector<uint8_t> image;
    if (const int code = readModule(path, image); code != exitOk) return code;
    ToolPlatform platform;
    if (!startPlayer(platform, path, image)) return exitBad;
    const uint64_t frames = uint64_t(seconds * audioRateHz + 0.5);
    OutputFile f(out);
    if (!f.open()) return exitIoError;
    const uint32_t dataBytes = uint32_t(frames * 4);
    uint8_t header[44];
    uint8_t* p = header;
    std::memcpy(p, "RIFF", 4);
    p += 4;
    put32(p, 36 + dataBytes);
    std::memcpy(p, "WAVEfmt ", 8);
    p += 8;
    put32(p, 16);
    put16(p, 1); // PCM
    put16(p, 2);
    put32(p, audioRateHz);
    put32(p, audioRateHz * 4);
    put16(p, 4);
    put16(p, 16);
    std::memcpy(p, "data", 4);
    p += 4;
    put32(p, dataBytes);
    f.write(header, sizeof header);
    std::vector<int16_t> buf(2 * 4096);
    std::vector<uint8_t> bytes(4 * 4096);
    for (uint64_t done = 0; done < frames;) {
        const size_t n = size_t(std::min<uint64_t>(4096, frames - done));
        runAudioClock(buf.data(), n);
        for (size_t i = 0; i < 2 * n; ++i) {
            bytes[2 * i] = uint8_t(uint16_t(buf[i]));
            bytes[2 * i + 1] = uint8_t(uint16_t(buf[i]) >> 8);
        }
        f.write(bytes.data(), 4 * n);
        done += n;
    }
    return f.close() ? exitOk : exitIoError;
}

// ---------------------------------------------------------------- play

std::atomic<bool> interrupted{false};

int playCommand(const std::string& path, std::optional<double> seconds) {
#ifdef QX_RAD_HAS_AUDIO
    std::vector<uint8_t> image;
    if (const int code = readModule(path, image); code != exitOk) return code;
    ToolPlatform platform;
    if (!startPlayer(platform, path, image)) return exitBad;
    std::signal(SIGINT, [](int) { interrupted = true; });
    AudioOutput output;
    bool opened = false;
    // The sound library's own diagnostics stay off the terminal.
    runWithStandardErrorFiltered(
        [&] {
            opened =
                output.open([](int16_t* stereo, size_t frames) { runAudioClock(stereo, frames); });
        },
        "qx-rad:");
    if (!opened) {
        std::fprintf(stderr, "qx-rad: no sound device: %s\n", output.error().c_str());
        return exitBad;
    }
    std::fprintf(stderr, "playing %s (Ctrl+C stops)\n", path.c_str());
    while (!interrupted) {
        const double t = double(audioClockSample()) / audioRateHz;
        uint16_t order = 0;
        uint8_t line = 0;
        {
            InterruptsDisabled lock;
            order = radPlayer.orderPos;
            line = radPlayer.currentLine;
        }
        std::fprintf(stderr, "\r%7.1f s  order %3u  line %2u ", t, unsigned(order), unsigned(line));
        if (seconds && t >= *seconds) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::fprintf(stderr, "\n");
    runWithStandardErrorFiltered([&] { output.close(); }, "qx-rad:");
    {
        InterruptsDisabled lock;
        stopMusic();
    }
    return exitOk;
#else
    (void)path;
    (void)seconds;
    std::fprintf(stderr, "qx-rad: play is not built (this build has no sound output)\n");
    return exitBad;
#endif
}

// ---------------------------------------------------------------- build and dump

#ifdef QX_RAD_HAS_RADTEXT
// The longest module source read, far beyond any module's.
constexpr size_t maxSourceBytes = 16u << 20;

int buildCommand(const std::string& input, const std::string& output) {
    std::string source;
    if (!readInput(input, maxSourceBytes, source)) return exitNoInput;
    std::vector<uint8_t> module;
    std::string error;
    if (!radtext::compileModule(source, input, module, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return exitBad;
    }
    // A regular file (or a new one) is written beside and renamed over, so that a failed
    // write leaves neither a partial file nor a damaged old one; anything else (a device)
    // is written in place.
    struct stat st {};
    const bool special = ::stat(output.c_str(), &st) == 0 && !S_ISREG(st.st_mode);
    const std::string temp = special ? output : output + ".part";
    OutputFile f(temp, output);
    if (!f.open()) return exitIoError;
    f.write(module.data(), module.size());
    if (!f.close()) return exitIoError;
    if (!special && std::rename(temp.c_str(), output.c_str()) != 0) {
        std::fprintf(stderr, "qx-rad: %s: cannot write (%s)\n", output.c_str(),
                     std::strerror(errno));
        std::remove(temp.c_str());
        return exitIoError;
    }
    return exitOk;
}

int dumpCommand(const std::string& path) {
    std::string bytes;
    if (!readInput(path, maxModuleSize + 1, bytes)) return exitNoInput;
    const std::vector<uint8_t> module(bytes.begin(), bytes.end());
    std::string text, error;
    if (!radtext::dumpModule(module, text, error)) {
        std::fprintf(stderr, "qx-rad: %s: %s\n", path.c_str(), error.c_str());
        return exitBad;
    }
    noteStandardOutput(std::fwrite(text.data(), 1, text.size(), stdout) == text.size());
    return finishStandardOutput();
}
#endif

// ---------------------------------------------------------------- command line

std::optional<double> parseSeconds(const std::string& v) {
    double s = 0;
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), s);
    if (ec != std::errc() || end != v.data() + v.size() || !std::isfinite(s) || s <= 0 ||
        s > maxSeconds)
        return std::nullopt;
    return s;
}

CLI::Validator secondsCheck() {
    return CLI::Validator(
        [](std::string& v) {
            return parseSeconds(v)
                       ? std::string()
                       : "\"" + v + "\" is not a number of seconds above 0 and at most " +
                             std::to_string(int(maxSeconds));
        },
        "", "seconds");
}

int run(int argc, char** argv) {
    // Whole outputs go out at the end (or in large pieces), so that a failed write is seen
    // with its reason.
    static char outputBuffer[1 << 20];
    if (::isatty(STDOUT_FILENO) == 0)
        std::setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
    CLI::App app(
        wrapText("qx-rad works on RAD 1.0 modules with the show's own music player.", helpWidth),
        "qx-rad");
    app.set_help_flag("--help", "print this help and exit");
    app.set_version_flag("--version", std::string("qx-rad ") + QX_VERSION,
                         "print the version and exit");
    app.require_subcommand(1, 1);
    qx::useWrappingHelp(app, 24);
    app.footer(wrapText("Exit codes: 0 done; 1 the input is not a module that plays, or the "
                        "text does not compile; 64 a usage error; 66 the input cannot be "
                        "read; 74 an output cannot be written.\n`qx-rad COMMAND --help` "
                        "describes a command.",
                        helpWidth));

    std::string file, out;
    std::string seconds;
    long long ticks = 0;

    CLI::App* info = app.add_subcommand("info", "show a module's header, instruments, order "
                                                "list and patterns");
    info->add_option("FILE", file, "the module")->type_name("")->required();
    CLI::App* log = app.add_subcommand("log", "print the FM register writes of each of the "
                                              "first N ticks");
    log->add_option("FILE", file, "the module")->type_name("")->required();
    log->add_option("--ticks", ticks, "how many ticks, 1.." + std::to_string(maxTicks))
        ->type_name("N")
        ->required()
        ->check(CLI::Range(1LL, maxTicks).description(""));
    CLI::App* wav = app.add_subcommand("wav", "render S seconds of the module into a WAV file "
                                              "(16-bit stereo, 49,716 Hz)");
    wav->add_option("FILE", file, "the module")->type_name("")->required();
    wav->add_option("OUT", out, "the WAV file to write")->type_name("")->required();
    wav->add_option("--seconds", seconds,
                    "how long, above 0 and at most " + std::to_string(int(maxSeconds)))
        ->type_name("S")
        ->required()
        ->check(secondsCheck());
    CLI::App* play = app.add_subcommand("play", "play the module through the sound device "
                                                "until Ctrl+C or S seconds");
    play->add_option("FILE", file, "the module")->type_name("")->required();
    play->add_option("--seconds", seconds,
                     "stop after S seconds, above 0 and at most " +
                         std::to_string(int(maxSeconds)) + " (default: play until Ctrl+C)")
        ->type_name("S")
        ->check(secondsCheck());
    CLI::App* build = app.add_subcommand("build", "compile the module text format into a module");
    build->add_option("SONG", file, "the module text")->type_name("")->required();
    build->add_option("-o", out, "the module to write")->type_name("OUT")->required();
    CLI::App* dump = app.add_subcommand("dump", "print a module in the module text format");
    dump->add_option("FILE", file, "the module")->type_name("")->required();
    for (CLI::App* c : {info, log, wav, play, build, dump})
        c->set_help_flag("--help", "print this help and exit");

    // A word where a command belongs that is none.
    const std::vector<std::string> commands = {"info", "log", "wav", "play", "build", "dump"};
    if (argc > 1 && argv[1][0] != '-' &&
        std::find(commands.begin(), commands.end(), argv[1]) == commands.end()) {
        std::fprintf(stderr, "qx-rad: unknown command \"%s\" (see --help)\n", argv[1]);
        return exitUsage;
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return finishStandardOutput();
    } catch (const CLI::CallForAllHelp&) {
        std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), stdout);
        return finishStandardOutput();
    } catch (const CLI::CallForVersion& e) {
        std::printf("%s\n", e.what());
        return finishStandardOutput();
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "qx-rad: %s (see --help)\n", e.what());
        return exitUsage;
    }
    if (*info) return infoCommand(file);
    if (*log) return logCommand(file, int(ticks));
    if (*wav) return wavCommand(file, out, *parseSeconds(seconds));
    if (*play) return playCommand(file, seconds.empty() ? std::nullopt : parseSeconds(seconds));
#ifdef QX_RAD_HAS_RADTEXT
    if (*build) return buildCommand(file, out);
    if (*dump) return dumpCommand(file);
#else
    if (*build || *dump) {
        std::fprintf(stderr, "qx-rad: build and dump are not built (no module text library)\n");
        return exitBad;
    }
#endif
    return exitUsage;
}

} // namespace
} // namespace qx

int main(int argc, char** argv) {
    try {
        return qx::run(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "qx-rad: %s\n", e.what());
        return qx::exitBad;
    }
}

// qx-rad: a small player for RAD 1.0 modules built on the show's own music subsystem.
//
//   qx-rad info FILE                     index, instruments, order list, pattern use, status
//   qx-rad log FILE --ticks N            the register writes of each of the first N ticks
//   qx-rad wav FILE OUT.wav --seconds S  16-bit stereo at 49,716 Hz
//   qx-rad play FILE [--seconds S]       through the sound device, with a progress line
//   qx-rad build ... / dump ...          the module text format
//
// The module runs exactly as in the show: the timer service is installed (chip detection
// included), the module started, and the audio clock calls the music interrupt at the PIT
// period in sample time while it renders the card.
#include "machine/machine.h"
#include "machine/pc.h"
#include "machine/platform.h"
#include "music/music.h"
#include "platform/virtual/null_platform.h"

#ifdef QX_RAD_HAS_AUDIO
#include "platform/audio/audio_output.h"
#endif
#ifdef QX_RAD_HAS_RADTEXT
#include "show/boot.h"
#include "tools/radtext/radtext.h"
#endif

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace qx {
namespace {

constexpr int exitOk = 0;
constexpr int exitBad = 1;
constexpr int exitUsage = 2;

const char* const usage = "usage: qx-rad info FILE\n"
                          "       qx-rad log FILE --ticks N\n"
                          "       qx-rad wav FILE OUT.wav --seconds S\n"
                          "       qx-rad play FILE [--seconds S]\n"
                          "       qx-rad build SONG.txt -o OUT.rad\n"
                          "       qx-rad dump FILE.rad\n";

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

bool readModule(const char* path, std::vector<uint8_t>& image) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "qx-rad: %s: MusicStatus 5 (%s): %s\n", path,
                     musicStatusName(MusicStatus::cannotOpen), std::strerror(errno));
        return false;
    }
    image.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (image.empty()) {
        std::fprintf(stderr, "qx-rad: %s: MusicStatus 6 (%s): the file is empty\n", path,
                     musicStatusName(MusicStatus::fileError));
        return false;
    }
    // As the show reads it: from offset 0, at most 65,528 bytes.
    if (image.size() > maxModuleSize) image.resize(maxModuleSize);
    return true;
}

// Starts the module on a fresh machine; false with a message naming the status.
bool startPlayer(ToolPlatform& platform, const char* path, const std::vector<uint8_t>& image) {
    bootMachine(platform);
    installMusicTimer();
    const MusicStatus s = startModule(image.data(), uint32_t(image.size()));
    if (s != MusicStatus::plays) {
        std::fprintf(stderr, "qx-rad: %s: MusicStatus %d (%s)\n", path, int(s), musicStatusName(s));
        return false;
    }
    return true;
}

std::optional<double> numberOption(int argc, char** argv, int from, const char* name) {
    for (int i = from; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], name) != 0) continue;
        char* end = nullptr;
        const double v = std::strtod(argv[i + 1], &end);
        if (end == argv[i + 1] || *end != '\0' || !(v >= 0)) return std::nullopt;
        return v;
    }
    return std::nullopt;
}

// ---------------------------------------------------------------- info

int infoCommand(const char* path) {
    std::vector<uint8_t> image;
    if (!readModule(path, image)) return exitBad;
    ModuleHeader h;
    const MusicStatus s = indexModule(image.data(), uint32_t(image.size()), h);
    std::printf("file          %s (%zu bytes)\n", path, image.size());
    if (s != MusicStatus::plays) {
        std::printf("status        %d (%s)\n", int(s), musicStatusName(s));
        std::fprintf(stderr, "qx-rad: %s: MusicStatus %d (%s)\n", path, int(s), musicStatusName(s));
        return exitBad;
    }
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
    std::printf("status        0 (%s)\n", musicStatusName(s));
    return exitOk;
}

// ---------------------------------------------------------------- log

int logCommand(const char* path, int ticks) {
    std::vector<uint8_t> image;
    if (!readModule(path, image)) return exitBad;
    ToolPlatform platform;
    if (!startPlayer(platform, path, image)) return exitBad;
    int tick = -1;
    std::string line;
    auto flush = [&] {
        if (tick >= 0) std::printf("%6d %s\n", tick, line.c_str());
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
    // Runs until tick N + 1 begins, which prints the last of the N.
    while (tick < ticks) runAudioClock(nullptr, 256);
    return exitOk;
}

// ---------------------------------------------------------------- wav

void put16(std::FILE* f, uint16_t v) {
    const uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
}
void put32(std::FILE* f, uint32_t v) {
    put16(f, uint16_t(v));
    put16(f, uint16_t(v >> 16));
}

int wavCommand(const char* path, const char* out, double seconds) {
    std::vector<uint8_t> image;
    if (!readModule(path, image)) return exitBad;
    ToolPlatform platform;
    if (!startPlayer(platform, path, image)) return exitBad;
    const uint64_t frames = uint64_t(seconds * audioRateHz + 0.5);
    if (frames * 4 > 0xFFFFFFF0u) {
        std::fprintf(stderr, "qx-rad: %g seconds do not fit a WAV file\n", seconds);
        return exitUsage;
    }
    std::FILE* f = std::fopen(out, "wb");
    if (f == nullptr) {
        std::fprintf(stderr, "qx-rad: %s: cannot write (%s)\n", out, std::strerror(errno));
        return exitBad;
    }
    const uint32_t dataBytes = uint32_t(frames * 4);
    std::fwrite("RIFF", 1, 4, f);
    put32(f, 36 + dataBytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1); // PCM
    put16(f, 2);
    put32(f, audioRateHz);
    put32(f, audioRateHz * 4);
    put16(f, 4);
    put16(f, 16);
    std::fwrite("data", 1, 4, f);
    put32(f, dataBytes);
    std::vector<int16_t> buf(2 * 4096);
    std::vector<uint8_t> bytes(4 * 4096);
    bool ok = true;
    for (uint64_t done = 0; done < frames;) {
        const size_t n = size_t(std::min<uint64_t>(4096, frames - done));
        runAudioClock(buf.data(), n);
        for (size_t i = 0; i < 2 * n; ++i) {
            bytes[2 * i] = uint8_t(uint16_t(buf[i]));
            bytes[2 * i + 1] = uint8_t(uint16_t(buf[i]) >> 8);
        }
        ok = std::fwrite(bytes.data(), 1, 4 * n, f) == 4 * n && ok;
        done += n;
    }
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "qx-rad: %s: write failed\n", out);
        return exitBad;
    }
    return exitOk;
}

// ---------------------------------------------------------------- play

std::atomic<bool> interrupted{false};

int playCommand(const char* path, std::optional<double> seconds) {
#ifdef QX_RAD_HAS_AUDIO
    std::vector<uint8_t> image;
    if (!readModule(path, image)) return exitBad;
    ToolPlatform platform;
    if (!startPlayer(platform, path, image)) return exitBad;
    std::signal(SIGINT, [](int) { interrupted = true; });
    AudioOutput output;
    if (!output.open([](int16_t* stereo, size_t frames) { runAudioClock(stereo, frames); })) {
        std::fprintf(stderr, "qx-rad: no sound device: %s\n", output.error().c_str());
        return exitBad;
    }
    std::fprintf(stderr, "playing %s (Ctrl+C stops)\n", path);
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
    output.close();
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

int run(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(usage, stderr);
        return exitUsage;
    }
    const std::string cmd = argv[1];
    if (cmd == "build" || cmd == "dump") {
#ifdef QX_RAD_HAS_RADTEXT
        return cmd == "build" ? radtext::buildCommand(argc - 1, argv + 1)
                              : radtext::dumpCommand(argc - 1, argv + 1);
#else
        std::fprintf(stderr, "qx-rad: %s is not built (no module text library in this build)\n",
                     cmd.c_str());
        return exitBad;
#endif
    }
    if (cmd == "info" && argc == 3) return infoCommand(argv[2]);
    if (cmd == "log" && argc == 5) {
        const auto n = numberOption(argc, argv, 3, "--ticks");
        if (n && *n >= 1 && *n <= 1e7 && *n == double(int(*n))) return logCommand(argv[2], int(*n));
    }
    if (cmd == "wav" && argc == 6) {
        const auto s = numberOption(argc, argv, 4, "--seconds");
        if (s) return wavCommand(argv[2], argv[3], *s);
    }
    if (cmd == "play" && (argc == 3 || argc == 5)) {
        const auto s = argc == 5 ? numberOption(argc, argv, 3, "--seconds") : std::nullopt;
        if (argc == 3 || s) return playCommand(argv[2], s);
    }
    std::fputs(usage, stderr);
    return exitUsage;
}

} // namespace
} // namespace qx

int main(int argc, char** argv) { return qx::run(argc, argv); }

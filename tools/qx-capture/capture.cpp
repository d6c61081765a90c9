#include "tools/qx-capture/capture.h"

#include "machine/machine.h"
#include "machine/pc.h"
#include "music/dro.h"
#include "music/radplayer.h"
#include "platform/audio/speaker.h"
#include "platform/render/image_files.h"
#include "platform/render/renderer.h"
#include "show/sequence.h"
#include "tools/qx-capture/recordings.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <thread>
#include <unistd.h>

namespace qx {

namespace {

struct FileCloser {
    void operator()(FILE* f) const {
        if (f != nullptr) std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Show time as milliseconds with three decimals, exactly, from nanoseconds.
std::string formatMs(int64_t ns) {
    char text[32];
    const int64_t us = ns / 1000;
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(us / 1000),
                  static_cast<long long>(us % 1000));
    return text;
}

const char* eventName(ShowEvent::Kind kind) {
    switch (kind) {
    case ShowEvent::Kind::scene: return "scene";
    case ShowEvent::Kind::music: return "music";
    case ShowEvent::Kind::mode: return "mode";
    case ShowEvent::Kind::delay: return "delay";
    case ShowEvent::Kind::move: return "move";
    case ShowEvent::Kind::keywait: return "keywait";
    case ShowEvent::Kind::key: return "key";
    case ShowEvent::Kind::speaker: return "speaker";
    case ShowEvent::Kind::opl: return "opl";
    case ShowEvent::Kind::tick: return "tick";
    case ShowEvent::Kind::exit: return "exit";
    }
    return "?";
}

std::string eventLine(const ShowEvent& e) {
    std::string line = "{\"t\":" + formatMs(e.timeNs) + ",\"ev\":\"" + eventName(e.kind) + "\"";
    auto field = [&](const char* name, uint32_t v) {
        line += ",\"";
        line += name;
        line += "\":" + std::to_string(v);
    };
    switch (e.kind) {
    case ShowEvent::Kind::scene: line += ",\"name\":\"" + std::string(e.text) + "\""; break;
    case ShowEvent::Kind::music: field("status", e.value); break;
    case ShowEvent::Kind::mode: field("mode", e.value); break;
    case ShowEvent::Kind::delay:
        field("ms", e.value);
        field("seed", e.seed);
        break;
    case ShowEvent::Kind::move: field("k", e.value); break;
    case ShowEvent::Kind::key: field("code", e.value); break;
    case ShowEvent::Kind::speaker: field("hz", e.value); break;
    case ShowEvent::Kind::opl:
        field("reg", e.reg);
        field("val", e.value);
        line += std::string(",\"by\":\"") + (e.byTick ? "tick" : "foreground") + "\"";
        break;
    case ShowEvent::Kind::exit: field("code", e.value); break;
    case ShowEvent::Kind::keywait:
    case ShowEvent::Kind::tick: break;
    }
    return line + "}\n";
}

bool writeFile(const std::filesystem::path& path, const void* data, size_t size) {
    File f(std::fopen(path.c_str(), "wb"));
    return f && std::fwrite(data, 1, size, f.get()) == size;
}

void writeSnapshot(const SnapshotRequest& request) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(request.directory, ec);
    const fs::path dir(request.directory);
    const VideoState& v = videoState();
    bool ok = writeFile(dir / "text.bin", v.text, sizeof v.text) &&
              writeFile(dir / "vga.bin", v.vga, sizeof v.vga) &&
              writeFile(dir / "dac.bin", v.dac, sizeof v.dac);
    const ConsoleWindow w = consoleWindow();
    char json[512];
    std::snprintf(json, sizeof json,
                  "{\"time_ms\":%s,\"mode\":%u,\"cursor\":[%u,%u],\"cursor_shape\":[%u,%u],"
                  "\"window\":[%u,%u,%u,%u],\"text_attribute\":%u,\"random_seed\":%u,"
                  "\"music_playing\":%s}\n",
                  formatMs(request.timeNs).c_str(), unsigned(v.mode), v.cursorColumn + 1u,
                  v.cursorRow + 1u, unsigned(v.cursorFirst), unsigned(v.cursorLast), unsigned(w.x1),
                  unsigned(w.y1), unsigned(w.x2), unsigned(w.y2), unsigned(textAttribute),
                  unsigned(randomSeed), radPlayer.musicPlaying ? "true" : "false");
    ok = ok && writeFile(dir / "state.json", json, std::strlen(json));
    ok = ok &&
         writePng((dir / "screen.png").string(), renderScreen(v, blinkPhaseAt(request.timeNs)));
    if (!ok) std::fprintf(stderr, "qx-capture: cannot write snapshot into %s\n", dir.c_str());
}

} // namespace

std::optional<int64_t> parseMilliseconds(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int64_t whole = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] != '.'; ++i) {
        if (text[i] < '0' || text[i] > '9' || whole > 1'000'000'000'000) return std::nullopt;
        whole = whole * 10 + (text[i] - '0');
    }
    if (i == 0) return std::nullopt;
    int64_t fractionNs = 0;
    if (i < text.size()) {
        ++i;
        if (i == text.size()) return std::nullopt;
        int64_t scale = 100000;
        for (; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            fractionNs += (text[i] - '0') * scale;
            scale /= 10;
        }
    }
    return whole * 1000000 + fractionNs;
}

std::optional<CaptureOptions> parseCaptureOptions(const std::vector<std::string>& args,
                                                  std::string& error) {
    CaptureOptions o;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        auto value = [&](std::string& out) {
            if (i + 1 >= args.size()) {
                error = "option " + a + " needs a value";
                return false;
            }
            out = args[++i];
            return true;
        };
        std::string v;
        if (a == "--data-dir") {
            if (!value(o.dataDir)) return std::nullopt;
        } else if (a == "--keys") {
            if (!value(v)) return std::nullopt;
            size_t start = 0;
            while (start <= v.size()) {
                const size_t comma = v.find(',', start);
                const std::string item =
                    v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
                const size_t at = item.rfind('@');
                if (item.empty() || at == std::string::npos || at == 0) {
                    error = "malformed key \"" + item + "\" in --keys (expected KEY@MS)";
                    return std::nullopt;
                }
                auto key = parseKeyName(std::string_view(item).substr(0, at));
                if (!key) {
                    error = "unknown key name \"" + item.substr(0, at) + "\" in --keys";
                    return std::nullopt;
                }
                auto t = parseMilliseconds(std::string_view(item).substr(at + 1));
                if (!t) {
                    error = "malformed time in --keys item \"" + item + "\"";
                    return std::nullopt;
                }
                key->timeNs = *t;
                o.machine.keys.push_back(*key);
                if (comma == std::string::npos) break;
                start = comma + 1;
            }
        } else if (a == "--auto-keys") {
            o.machine.autoKeys = true;
        } else if (a == "--auto-delay" || a == "--until") {
            if (!value(v)) return std::nullopt;
            auto t = parseMilliseconds(v);
            if (!t) {
                error = "malformed time \"" + v + "\" for " + a;
                return std::nullopt;
            }
            if (a == "--until") {
                o.machine.untilNs = *t;
            } else {
                o.machine.autoDelayNs = *t;
            }
        } else if (a == "--no-chip") {
            o.machine.noChip = true;
        } else if (a == "--snapshot") {
            if (!value(v)) return std::nullopt;
            const size_t colon = v.find(':');
            auto t = colon == std::string::npos
                         ? std::nullopt
                         : parseMilliseconds(std::string_view(v).substr(0, colon));
            if (!t || colon + 1 >= v.size()) {
                error = "malformed --snapshot \"" + v + "\" (expected MS:DIR)";
                return std::nullopt;
            }
            o.snapshots.push_back({*t, v.substr(colon + 1)});
        } else if (a == "--log") {
            if (!value(o.logFile)) return std::nullopt;
        } else if (a == "--wav") {
            if (!value(o.wavFile)) return std::nullopt;
        } else if (a == "--video") {
            if (!value(o.videoFile)) return std::nullopt;
        } else if (a == "--frames") {
            if (!value(o.framesDir)) return std::nullopt;
        } else if (a == "--dro") {
            if (!value(o.droFile)) return std::nullopt;
        } else {
            error = "unknown option " + a +
                    " (options: --data-dir --keys --auto-keys --auto-delay --until --no-chip"
                    " --snapshot --log --wav --video --frames --dro)";
            return std::nullopt;
        }
    }
    return o;
}

int runCapture(const CaptureOptions& options) {
    namespace fs = std::filesystem;
    if (!options.dataDir.empty()) {
        std::error_code ec;
        if (!fs::is_directory(options.dataDir, ec)) {
            std::fprintf(stderr, "qx-capture: data directory %s does not exist\n",
                         options.dataDir.c_str());
            return exitNoInput;
        }
    }
    setDataDirectory(options.dataDir);

    File log;
    if (!options.logFile.empty()) {
        log.reset(std::fopen(options.logFile.c_str(), "w"));
        if (!log) {
            std::fprintf(stderr, "qx-capture: cannot write %s: %s\n", options.logFile.c_str(),
                         std::strerror(errno));
            return exitUsage;
        }
    }

    VirtualPlatform machine(options.machine);
    std::vector<SnapshotRequest> pending = options.snapshots;
    std::stable_sort(
        pending.begin(), pending.end(),
        [](const SnapshotRequest& a, const SnapshotRequest& b) { return a.timeNs < b.timeNs; });
    size_t nextSnapshot = 0;
    const bool progress = isatty(2) != 0;
    int64_t lastProgress = -1;
    std::string scene;

    // Video: a frame at every 1/70 s of show time, showing the state on display then.
    Y4mWriter video;
    const bool wantFrames = !options.videoFile.empty() || !options.framesDir.empty();
    if (!options.videoFile.empty() && !video.open(options.videoFile)) {
        std::fprintf(stderr, "qx-capture: cannot write %s\n", options.videoFile.c_str());
        return exitUsage;
    }
    if (!options.framesDir.empty()) {
        std::error_code ec;
        fs::create_directories(options.framesDir, ec);
    }
    int64_t nextFrame = 0;
    bool framesOk = true;
    auto lastShown = std::make_unique<VideoState>();
    BlinkPhase lastPhase;
    RgbImage frame;
    auto writeFramesBefore = [&](int64_t to) {
        for (; vgaFrameNs(nextFrame) < to; ++nextFrame) {
            const VideoState& v = videoState();
            const BlinkPhase phase = blinkPhaseAt(vgaFrameNs(nextFrame));
            if (frame.rgb.empty() || !(phase == lastPhase) ||
                std::memcmp(&v, lastShown.get(), sizeof v) != 0) {
                frame = renderVideoFrame(v, phase);
                std::memcpy(lastShown.get(), &v, sizeof v);
                lastPhase = phase;
            }
            if (!options.videoFile.empty()) framesOk = video.writeFrame(frame) && framesOk;
            if (!options.framesDir.empty()) {
                char name[32];
                std::snprintf(name, sizeof name, "%06lld.png", static_cast<long long>(nextFrame));
                framesOk =
                    writePng((fs::path(options.framesDir) / name).string(), frame) && framesOk;
            }
        }
    };

    machine.onAdvance = [&](int64_t from, int64_t to) {
        (void)from;
        if (wantFrames) writeFramesBefore(to);
        while (nextSnapshot < pending.size() && pending[nextSnapshot].timeNs < to) {
            writeSnapshot(pending[nextSnapshot++]);
        }
        if (progress && to / 1000000000 != lastProgress) {
            lastProgress = to / 1000000000;
            std::fprintf(stderr, "\rqx-capture: %6.1f s  %-20s", double(to) / 1e9, scene.c_str());
        }
    };
    WavWriter wav;
    if (!options.wavFile.empty()) {
        if (!wav.open(options.wavFile, audioRateHz)) {
            std::fprintf(stderr, "qx-capture: cannot write %s\n", options.wavFile.c_str());
            return exitUsage;
        }
    }
    // The sound: the FM card as the audio clock renders it, with the speaker mixed in at the
    // exact sample of each tone change.
    SpeakerSynth speaker(audioRateHz);
    std::vector<int16_t> mixed;
    if (!options.wavFile.empty()) {
        machine.onSpeaker = [&](uint16_t hz, int64_t t) {
            speaker.setTone(int64_t((__int128(t) * audioRateHz) / 1000000000), hz);
        };
        machine.onAudio = [&](const int16_t* stereo, size_t frames) {
            mixed.assign(stereo, stereo + 2 * frames);
            speaker.mix(mixed.data(), frames, audioClockSample() - int64_t(frames));
            wav.write(mixed.data(), frames);
        };
    }
    DroStream dro;
    const bool wantDro = !options.droFile.empty();
    if (log || progress || wantDro) {
        machine.onEvent = [&](const ShowEvent& e) {
            if (e.kind == ShowEvent::Kind::scene) scene = std::string(e.text);
            if (wantDro && e.kind == ShowEvent::Kind::opl)
                dro.write(e.timeNs, e.reg, uint8_t(e.value));
            if (log) {
                const std::string line = eventLine(e);
                std::fwrite(line.data(), 1, line.size(), log.get());
            }
        };
    }

    int code = 0;
#ifdef __EMSCRIPTEN__
    // The web build has one thread: the show runs on this one.
    code = runShow(machine, dosPromptScreen());
#else
    std::thread show([&] { code = runShow(machine, dosPromptScreen()); });
    show.join();
#endif

    while (nextSnapshot < pending.size()) writeSnapshot(pending[nextSnapshot++]);
    if (wantFrames) {
        writeFramesBefore(machine.now() + 1); // the frame of the last instant too
        if (!options.videoFile.empty() && !video.close()) framesOk = false;
        if (!framesOk) std::fprintf(stderr, "qx-capture: writing the video frames failed\n");
    }
    if (!options.wavFile.empty() && !wav.close()) {
        std::fprintf(stderr, "qx-capture: writing %s failed\n", options.wavFile.c_str());
    }
    if (wantDro && !dro.save(options.droFile, machine.now())) {
        std::fprintf(stderr, "qx-capture: writing %s failed\n", options.droFile.c_str());
    }
    if (progress) std::fprintf(stderr, "\n");
    if (!machine.stopReason().empty()) std::fprintf(stderr, "%s\n", machine.stopReason().c_str());
    return code;
}

} // namespace qx

#include "tools/qx-capture/capture.h"

#include "machine/machine.h"
#include "machine/pc.h"
#include "music/dro.h"
#include "music/radplayer.h"
#include "platform/audio/speaker.h"
#include "platform/record/frame_shaper.h"
#include "platform/record/png_sequence.h"
#include "platform/record/video_recorder.h"
#include "platform/render/image_files.h"
#include "platform/render/renderer.h"
#include "show/sequence.h"
#include "tools/qx-capture/recordings.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// Writes a whole file; on failure records it (with the reason) and removes what was written.
bool writeFile(const std::filesystem::path& path, const void* data, size_t size,
               OutputChecks& checks) {
    errno = 0;
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) {
        checks.fail(path.string(), std::strerror(errno));
        return false;
    }
    const bool wrote = std::fwrite(data, 1, size, f.get()) == size && std::fflush(f.get()) == 0;
    int why = errno;
    const bool closed = std::fclose(f.release()) == 0;
    if (why == 0) why = errno;
    if (wrote && closed) return true;
    checks.fail(path.string(), std::strerror(why != 0 ? why : EIO));
    removePartialFile(path.string());
    return false;
}

void writeSnapshot(const SnapshotRequest& request, OutputChecks& checks) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(request.directory, ec);
    if (ec || !fs::is_directory(request.directory, ec)) {
        checks.fail(request.directory, ec ? ec.message() : "not a folder");
        return;
    }
    const fs::path dir(request.directory);
    const VideoState& v = videoState();
    bool ok = writeFile(dir / "text.bin", v.text, sizeof v.text, checks) &&
              writeFile(dir / "vga.bin", v.vga, sizeof v.vga, checks) &&
              writeFile(dir / "dac.bin", v.dac, sizeof v.dac, checks);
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
    ok = ok && writeFile(dir / "state.json", json, std::strlen(json), checks);
    std::string why;
    const std::string png = (dir / "screen.png").string();
    if (ok && !writePng(png, renderScreen(v, blinkPhaseAt(request.timeNs)), {}, &why)) {
        checks.fail(png, why);
    }
}

bool parseInt(const std::string& text, int low, int high, int& out) {
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, out);
    return ec == std::errc() && ptr == end && out >= low && out <= high;
}

// --fps, --size, --quality and --gain.
bool parseRecordingOption(const std::string& option, const std::string& v, CaptureOptions& o,
                          std::string& error) {
    if (option == "--fps") {
        if (parseInt(v, 1, 1000, o.fps)) return true;
        error = "--fps takes a whole number of frames a second, 1 to 1000 (not \"" + v + "\")";
        return false;
    }
    if (option == "--size") {
        const size_t x = v.find_first_of("xX");
        int w = 0, h = 0;
        if (x != std::string::npos && parseInt(v.substr(0, x), 2, 7680, w) &&
            parseInt(v.substr(x + 1), 2, 4320, h) && w % 2 == 0 && h % 2 == 0) {
            o.size = std::pair{w, h};
            return true;
        }
        error = "--size takes WIDTHxHEIGHT, even numbers up to 7680x4320 (not \"" + v + "\")";
        return false;
    }
    if (option == "--quality") {
        if (parseVideoQuality(v)) {
            o.quality = v;
            return true;
        }
        error =
            "--quality takes crf:N (0 to 63) or a bit rate such as 4M or 800k (not \"" + v + "\")";
        return false;
    }
    char* end = nullptr;
    const double db = std::strtod(v.c_str(), &end);
    if (!v.empty() && end == v.c_str() + v.size() && std::isfinite(db) && db >= -60 && db <= 40) {
        o.gainDb = db;
        return true;
    }
    error = "--gain takes decibels from -60 to 40 (not \"" + v + "\")";
    return false;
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
        } else if (a == "--fps" || a == "--size" || a == "--quality" || a == "--gain") {
            // Encoded video and frames.
            if (!value(v)) return std::nullopt;
            if (!parseRecordingOption(a, v, o, error)) return std::nullopt;
        } else if (a == "--quiet") {
            o.quiet = true;
        } else {
            error = "unknown option " + a +
                    " (options: --data-dir --keys --auto-keys --auto-delay --until --no-chip"
                    " --snapshot --log --wav --video --frames --dro --fps --size --quality --gain "
                    "--quiet)";
            return std::nullopt;
        }
    }
    return o;
}

// The show's length with automatic keys, measured; each automatic key's delay adds to it.
// Only the progress line's estimate of the time left depends on it.
constexpr int64_t autoKeysShowNs = 116'568'186'000;
constexpr int64_t autoKeysWaits = 4;

int64_t expectedShowNs(const VirtualOptions& o) {
    int64_t total = 0;
    if (o.autoKeys && o.keys.empty()) {
        total =
            autoKeysShowNs + autoKeysWaits * std::min<int64_t>(o.autoDelayNs, 1'000'000'000'000);
    }
    if (o.untilNs && (total == 0 || *o.untilNs < total)) total = *o.untilNs;
    return total;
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
    OutputChecks checks;

    // The video's settings, checked before anything is written.
    const auto quality = parseVideoQuality(options.quality);
    if (!quality) {
        std::fprintf(stderr, "qx-capture: --quality \"%s\" is neither crf:N nor a bit rate\n",
                     options.quality.c_str());
        return exitUsage;
    }
    FrameShaper shaper =
        options.size ? FrameShaper(options.size->first, options.size->second) : FrameShaper();
    const auto container =
        options.videoFile.empty() ? std::nullopt : containerForPath(options.videoFile);
    if (!options.videoFile.empty() && !container) {
        std::fprintf(stderr,
                     "qx-capture: %s: unknown video container (the name must end in .y4m, "
                     ".mp4, .mkv or .webm)\n",
                     options.videoFile.c_str());
        return exitUsage;
    }
    const bool encodedSound = container && *container != VideoContainer::y4m;

    File log;
    if (!options.logFile.empty()) {
        errno = 0;
        log.reset(std::fopen(options.logFile.c_str(), "w"));
        if (!log) {
            std::fprintf(stderr, "qx-capture: %s: %s\n", options.logFile.c_str(),
                         std::strerror(errno));
            return exitCantWrite;
        }
    }
    int logErrno = 0;

    VirtualPlatform machine(options.machine);
    std::vector<SnapshotRequest> pending = options.snapshots;
    std::stable_sort(
        pending.begin(), pending.end(),
        [](const SnapshotRequest& a, const SnapshotRequest& b) { return a.timeNs < b.timeNs; });
    size_t nextSnapshot = 0;

    // Video and frames: a frame at every 1/70 s of show time, showing the state on display
    // then; the recorder and the frame folder each pick what they keep of them.
    VideoRecorder video;
    if (!options.videoFile.empty()) {
        VideoSettings settings;
        settings.width = shaper.width();
        settings.height = shaper.height();
        settings.fps = options.fps;
        settings.quality = *quality;
        settings.gainDb = options.gainDb;
        settings.audioRate = encodedSound ? audioRateHz : 0;
        if (!video.open(options.videoFile, settings)) {
            std::fprintf(stderr, "qx-capture: %s: %s\n", options.videoFile.c_str(),
                         video.error().c_str());
            removePartialFile(options.videoFile);
            if (log) removePartialFile(options.logFile);
            return exitCantWrite;
        }
    }
    PngSequence frames;
    if (!options.framesDir.empty() && !frames.open(options.framesDir)) {
        std::fprintf(stderr, "qx-capture: %s\n", frames.error().c_str());
        video.abandon();
        if (log) removePartialFile(options.logFile);
        return exitCantWrite;
    }
    const bool wantFrames = video.isOpen() || !options.framesDir.empty();
    int64_t nextFrame = 0;
    auto lastShown = std::make_unique<VideoState>();
    BlinkPhase lastPhase;
    RgbImage picture, lastPicture, frame;
    bool haveFrame = false;
    auto writeFramesBefore = [&](int64_t to) {
        for (; vgaFrameNs(nextFrame) < to; ++nextFrame) {
            const VideoState& v = videoState();
            const BlinkPhase phase = blinkPhaseAt(vgaFrameNs(nextFrame));
            bool changed = false;
            if (!haveFrame || !(phase == lastPhase) ||
                std::memcmp(&v, lastShown.get(), sizeof v) != 0) {
                picture = renderScreen(v, phase);
                std::memcpy(lastShown.get(), &v, sizeof v);
                lastPhase = phase;
                // A blink phase or a state that changes nothing on the screen is no change.
                changed = !haveFrame || picture.width != lastPicture.width ||
                          picture.rgb != lastPicture.rgb;
                if (changed) {
                    shaper.shape(picture, frame);
                    std::swap(picture, lastPicture);
                    haveFrame = true;
                }
            }
            if (video.isOpen()) video.frame(nextFrame, frame, changed);
            if (!options.framesDir.empty()) frames.frame(frame, changed);
        }
    };

    ProgressLine progress(!options.quiet && isatty(2) != 0, expectedShowNs(options.machine));
    machine.onAdvance = [&](int64_t from, int64_t to) {
        (void)from;
        if (wantFrames) writeFramesBefore(to);
        while (nextSnapshot < pending.size() && pending[nextSnapshot].timeNs < to) {
            writeSnapshot(pending[nextSnapshot++], checks);
        }
        progress.update(to);
    };
    WavWriter wav;
    if (!options.wavFile.empty()) {
        if (!wav.open(options.wavFile, audioRateHz)) {
            std::fprintf(stderr, "qx-capture: %s: %s\n", options.wavFile.c_str(),
                         std::strerror(wav.error()));
            video.abandon();
            if (log) removePartialFile(options.logFile);
            return exitCantWrite;
        }
    }
    // The sound: the FM card as the audio clock renders it, with the speaker mixed in at the
    // exact sample of each tone change.
    SpeakerSynth speaker(audioRateHz);
    std::vector<int16_t> mixed;
    if (!options.wavFile.empty() || encodedSound) {
        machine.onSpeaker = [&](uint16_t hz, int64_t t) {
            speaker.setTone(int64_t((__int128(t) * audioRateHz) / 1000000000), hz);
        };
        machine.onAudio = [&](const int16_t* stereo, size_t n) {
            mixed.assign(stereo, stereo + 2 * n);
            speaker.mix(mixed.data(), n, audioClockSample() - int64_t(n));
            if (!options.wavFile.empty()) wav.write(mixed.data(), n);
            if (encodedSound) video.sound(mixed.data(), n);
        };
    }
    DroStream dro;
    const bool wantDro = !options.droFile.empty();
    if (log || wantDro) {
        machine.onEvent = [&](const ShowEvent& e) {
            if (wantDro && e.kind == ShowEvent::Kind::opl)
                dro.write(e.timeNs, e.reg, uint8_t(e.value));
            if (log && logErrno == 0) {
                const std::string line = eventLine(e);
                if (std::fwrite(line.data(), 1, line.size(), log.get()) != line.size())
                    logErrno = errno != 0 ? errno : EIO;
            }
        };
    }

    int code = 0;
    std::thread show([&] { code = runShow(machine, dosPromptScreen()); });
    show.join();

    while (nextSnapshot < pending.size()) writeSnapshot(pending[nextSnapshot++], checks);
    if (wantFrames) writeFramesBefore(machine.now() + 1); // the frame of the last instant too
    if (video.isOpen() && !video.close()) {
        checks.fail(options.videoFile, video.error());
        removePartialFile(options.videoFile);
    }
    if (!options.framesDir.empty() && !frames.close()) {
        checks.fail(options.framesDir, frames.error());
    }
    if (!options.wavFile.empty() && !wav.close()) {
        checks.fail(options.wavFile, std::strerror(wav.error()));
        removePartialFile(options.wavFile);
    }
    if (wantDro) {
        errno = 0;
        if (!dro.save(options.droFile, machine.now())) {
            checks.fail(options.droFile, std::strerror(errno != 0 ? errno : EIO));
            removePartialFile(options.droFile);
        }
    }
    if (log) {
        if (logErrno == 0 && std::fflush(log.get()) != 0) logErrno = errno != 0 ? errno : EIO;
        if (std::fclose(log.release()) != 0 && logErrno == 0) logErrno = errno != 0 ? errno : EIO;
        if (logErrno != 0) {
            checks.fail(options.logFile, std::strerror(logErrno));
            removePartialFile(options.logFile);
        }
    }
    progress.finish();
    if (!machine.stopReason().empty()) std::fprintf(stderr, "%s\n", machine.stopReason().c_str());
    if (checks.failed()) {
        checks.report();
        return exitCantWrite;
    }
    return code;
}
} // namespace qx

// SPDX-License-Identifier: MIT
#include "tools/qx-capture/capture.h"

#include "machine/machine.h"
#include "machine/pc.h"
#include "music/dro.h"
#include "music/radplayer.h"
#include "platform/audio/speaker.h"
#include "platform/programs/data_search.h"
#include "platform/record/frame_shaper.h"
#include "platform/record/png_sequence.h"
#include "platform/record/video_recorder.h"
#include "platform/render/image_files.h"
#include "platform/render/renderer.h"
#include "show/sequence.h"
#include "tools/qx-capture/recordings.h"

#include "platform/programs/help_format.h"

#include <CLI/CLI.hpp>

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

// Lets a unique_ptr own a stdio stream, so an early return closes it. The deleter drops fclose's
// result, so code that must know whether the data reached the disk releases the pointer and calls
// fclose itself, as writeFile and the end of runCapture do.
struct FileCloser {
    void operator()(FILE* f) const {
        if (f != nullptr) std::fclose(f);
    }
};
using File = std::unique_ptr<FILE, FileCloser>;

// Show time as milliseconds with three decimals, exactly, from nanoseconds.
std::string formatMs(int64_t ns) {
    char text[32];
    // Integer division drops what lies below a microsecond instead of rounding it: 14285714 ns
    // becomes 14285 us and prints as "14.285".
    const int64_t us = ns / 1000;
    std::snprintf(text, sizeof text, "%lld.%03lld", static_cast<long long>(us / 1000),
                  static_cast<long long>(us % 1000));
    return text;
}

// The names are the values of "ev" in the log. The switch has no default, so a compiler can warn
// when a new kind lacks a name; "?" is left for a value outside the enumerators.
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

// Builds one JSON Lines record: time and kind come first, then the fields that belong to the kind,
// and a closing brace with the newline. A key event with code 32 at 1.5 s gives
// {"t":1500.000,"ev":"key","code":32}.
std::string eventLine(const ShowEvent& e) {
    std::string line = "{\"t\":" + formatMs(e.timeNs) + ",\"ev\":\"" + eventName(e.kind) + "\"";
    // Appends to the line captured by reference, so the order of the calls below is the order of
    // the fields in the output.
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
    // Cleared first so that a failure below does not report a reason left over from an earlier
    // call.
    errno = 0;
    File f(std::fopen(path.c_str(), "wb"));
    if (!f) {
        checks.fail(path.string(), std::strerror(errno));
        return false;
    }
    // The flush pushes stdio's buffer out here, so a full disk shows up while errno still belongs
    // to the write.
    const bool wrote = std::fwrite(data, 1, size, f.get()) == size && std::fflush(f.get()) == 0;
    // Kept before fclose, which may overwrite errno; the first reason is the one worth reporting.
    int why = errno;
    // The pointer is released so that FileCloser does not close the stream a second time. A failed
    // close counts as a failed write, because some errors surface no earlier.
    const bool closed = std::fclose(f.release()) == 0;
    if (why == 0) why = errno;
    if (wrote && closed) return true;
    // EIO stands in when a call failed without setting errno, so the report does not read as
    // success.
    checks.fail(path.string(), std::strerror(why != 0 ? why : EIO));
    removePartialFile(path.string());
    return false;
}

// Saves the machine's present state, not a stored one, so the caller has to call it while the
// state for request.timeNs is still in place. Problems go into checks and do not stop the show.
void writeSnapshot(const SnapshotRequest& request, OutputChecks& checks) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::create_directories(request.directory, ec);
    // A folder that already exists is fine. A plain file in its place can leave ec clear, which is
    // why the second test and its own message are needed.
    if (ec || !fs::is_directory(request.directory, ec)) {
        checks.fail(request.directory, ec ? ec.message() : "not a folder");
        return;
    }
    const fs::path dir(request.directory);
    const VideoState& v = videoState();
    // The && chain stops at the first file that fails, so one bad folder gives one error instead
    // of one for each file.
    bool ok = writeFile(dir / "text.bin", v.text, sizeof v.text, checks) &&
              writeFile(dir / "vga.bin", v.vga, sizeof v.vga, checks) &&
              writeFile(dir / "dac.bin", v.dac, sizeof v.dac, checks);
    const ConsoleWindow w = consoleWindow();
    // The eleven unsigned numbers, the time and the fixed text together stay below 512 bytes, so
    // the JSON is not cut short. The cursor is stored from 0 and written from 1, hence the + 1u.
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
    // The blink phase is taken from the requested time, so the picture matches that moment even
    // when the machine's clock has gone further.
    if (ok && !writePng(png, renderScreen(v, blinkPhaseAt(request.timeNs)), {}, &why)) {
        checks.fail(png, why);
    }
}

} // namespace

// Works in integers throughout, so no rounding creeps in: "1500.25" gives 1500 whole milliseconds
// plus 2 * 100000 + 5 * 10000 ns, in all 1500250000. Signs, blanks and exponents are refused, as
// are "", ".5" and "5.".
std::optional<int64_t> parseMilliseconds(std::string_view text) {
    if (text.empty()) return std::nullopt;
    int64_t whole = 0;
    size_t i = 0;
    for (; i < text.size() && text[i] != '.'; ++i) {
        if (text[i] < '0' || text[i] > '9') return std::nullopt;
        whole = whole * 10 + (text[i] - '0');
        // Tested after each digit, so a very long number is refused early and the sum cannot keep
        // growing with the length of the text.
        if (whole > maxShowTimeMs) return std::nullopt;
    }
    if (i == 0) return std::nullopt;
    int64_t fractionNs = 0;
    if (i < text.size()) {
        ++i;
        if (i == text.size()) return std::nullopt;
        // The first decimal is a tenth of a millisecond, 100000 ns. After six decimals the scale
        // reaches 0, so further digits are still checked but add nothing.
        int64_t scale = 100000;
        for (; i < text.size(); ++i) {
            if (text[i] < '0' || text[i] > '9') return std::nullopt;
            fractionNs += (text[i] - '0') * scale;
            scale /= 10;
        }
    }
    // The limit itself is allowed, but the loop sees just the whole part, so the limit plus a
    // fraction has to be caught here.
    if (whole == maxShowTimeMs && fractionNs > 0) return std::nullopt;
    return whole * 1000000 + fractionNs;
}

namespace {

// Why a time is refused, for the error line.
std::string timeProblem(std::string_view text) {
    // Meant for text that parseMilliseconds has already refused. If the form is right, with digits
    // and at most one inner point, the size is the one reason left; "1.2.3" gets the other
    // message. Without a point both searches return npos and compare equal.
    const bool digits =
        !text.empty() && text.find_first_not_of("0123456789.") == std::string_view::npos &&
        text.find('.') == text.rfind('.') && text.front() != '.' && text.back() != '.';
    return "\"" + std::string(text) + "\" " +
           (digits ? "is past the latest show time, " + std::to_string(maxShowTimeMs) + " ms"
                   : "is not a time in milliseconds (such as 1500 or 1500.25)");
}

// A whole number in [low, high] and nothing else.
std::optional<long long> wholeNumber(std::string_view text, long long low, long long high) {
    long long v = 0;
    // from_chars takes no leading blank or plus sign, and the test of end refuses trailing text
    // such as "70x". A number too large for long long comes back as an error in ec, not as a
    // wrapped value.
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
    if (ec != std::errc() || end != text.data() + text.size() || v < low || v > high)
        return std::nullopt;
    return v;
}

// Used twice: as the check of --keys, where the error text matters, and again after parsing to
// build the keys. Keys stay in the order written, duplicates included; one bad item refuses the
// whole list.
std::optional<std::vector<ScriptedKey>> parseKeyList(const std::string& v, std::string& error) {
    std::vector<ScriptedKey> keys;
    size_t start = 0;
    // The test is <= so that a trailing comma leads to one more, empty item, which is refused;
    // with < it would pass unnoticed. An empty list is refused in the same way.
    while (start <= v.size()) {
        const size_t comma = v.find(',', start);
        const std::string item =
            v.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // The last @ divides the item, so the @ key itself can be named: "@@250" is the key "@" at
        // 250 ms. A position of 0 means that no key name is given.
        const size_t at = item.rfind('@');
        if (item.empty() || at == std::string::npos || at == 0) {
            error = "malformed key \"" + item + "\" (expected KEY@MS)";
            return std::nullopt;
        }
        auto key = parseKeyName(std::string_view(item).substr(0, at));
        if (!key) {
            error = "unknown key name \"" + item.substr(0, at) + "\"";
            return std::nullopt;
        }
        const std::string_view time = std::string_view(item).substr(at + 1);
        auto t = parseMilliseconds(time);
        if (!t) {
            error = "in \"" + item + "\", " + timeProblem(time);
            return std::nullopt;
        }
        key->timeNs = *t;
        keys.push_back(*key);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return keys;
}

std::optional<SnapshotRequest> parseSnapshot(const std::string& v, std::string& error) {
    // The first colon divides the value, as a time holds none, so the folder's name may contain
    // more: "1500:a:b" means folder "a:b" at 1500 ms. "1500:" is refused for want of a folder.
    const size_t colon = v.find(':');
    if (colon == std::string::npos || colon + 1 >= v.size()) {
        error = "malformed \"" + v + "\" (expected MS:DIR)";
        return std::nullopt;
    }
    const std::string_view time = std::string_view(v).substr(0, colon);
    auto t = parseMilliseconds(time);
    if (!t) {
        error = timeProblem(time);
        return std::nullopt;
    }
    return SnapshotRequest{*t, v.substr(colon + 1)};
}

// For "1280x720" the x is at 4, leaving "1280" and "720". A second x stays in the height and makes
// wholeNumber refuse it, and a missing side fails as an empty number.
std::optional<std::pair<int, int>> parseSize(const std::string& v) {
    const size_t x = v.find_first_of("xX");
    if (x == std::string::npos) return std::nullopt;
    const auto w = wholeNumber(std::string_view(v).substr(0, x), 16, 7680);
    const auto h = wholeNumber(std::string_view(v).substr(x + 1), 16, 7680);
    if (!w || !h || *w % 2 != 0 || *h % 2 != 0) return std::nullopt;
    return std::pair<int, int>(int(*w), int(*h));
}

// "crf:N" with N 0..51, or a whole bit rate with an optional k or M, 10k..100M.
bool validQuality(const std::string& v) {
    // An empty value given on the command line is refused here whatever parseVideoQuality makes of
    // it. The limits are this tool's own, laid over what that parser accepts.
    const auto q = parseVideoQuality(v);
    if (v.empty() || !q) return false;
    if (v.starts_with("crf:")) return q->crf <= 51;
    return q->bitRate >= 10'000 && q->bitRate <= 100'000'000;
}

// A decimal number of dB (such as -6 or 1.5) in [-40, 40].  strtod, not from_chars: the web
// build's standard library has no floating-point from_chars.
std::optional<double> parseGain(const std::string& v) {
    // The character list shuts out forms that strtod would otherwise take: leading blanks, a plus
    // sign, "inf", "nan" and hexadecimal. "1e-1" remains valid.
    if (v.empty() || v.find_first_not_of("0123456789.-eE") != std::string::npos)
        return std::nullopt;
    char* end = nullptr;
    const double g = std::strtod(v.c_str(), &end);
    // The end test catches leftovers such as "1-2" and a lone "-", where nothing is converted;
    // isfinite catches a value like "1e999" that overflows to infinity.
    if (end != v.c_str() + v.size() || !std::isfinite(g) || g < -40 || g > 40) return std::nullopt;
    return g;
}

// Runs `parse` on the option's value; its error, if any, becomes the option's usage error.
template <typename Parse>
CLI::Validator checked(Parse parse, std::string name) {
    // parse is captured by value because the validator is kept in the option and runs later,
    // during app.parse, when this call has long returned.
    return CLI::Validator(
        [parse](std::string& value) {
            std::string error;
            // CLI11 reads an empty string as success, so a parse that returns false must also have
            // set error; otherwise the bad value would be accepted.
            return parse(value, error) ? std::string() : error;
        },
        "", std::move(name));
}

} // namespace

// Fills one part of the result: text for help and version, error for a usage error, or options for
// a run. Values that need converting are first kept as strings and checked by validators, then
// converted once the whole command line has passed.
CaptureCommand parseCaptureCommand(const std::vector<std::string>& args) {
    CaptureCommand result;
    CaptureOptions o;
    const std::string maxTime = std::to_string(maxShowTimeMs);
    CLI::App app(
        wrapText(
            "qx-capture records the show headlessly: it runs the whole show on a virtual clock as "
            "fast as the machine allows, with scripted or automatic keys, and writes what it "
            "shows, sounds and does. The data files are read from the current directory unless "
            "--data-dir names another. Times are show times in milliseconds (decimals allowed, at "
            "most " +
                maxTime + ").",
            helpWidth),
        "qx-capture");
    // Has to come before the options are added, since each copies these defaults when it is
    // created. A repeated option then takes its last value instead of being an error; --keys and
    // --snapshot override this to collect all.
    app.option_defaults()->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
    app.set_version_flag("--version", std::string("qx-capture ") + QX_VERSION,
                         "print the version and exit");
    app.set_help_flag("--help", "print this help and exit");
    qx::useWrappingHelp(app, 26);

    // The options below hold references to these variables and to o, so they must stay alive and
    // in place until app.parse has returned.
    std::vector<std::string> keyLists, snapshotList;
    std::string until, autoDelay, size;
    // Shared by --auto-delay and --until. The parsed value is thrown away here, and the string is
    // converted after parsing.
    auto time = [](std::string& v, std::string& error) {
        if (parseMilliseconds(v)) return true;
        error = timeProblem(v);
        return false;
    };
    app.add_option("--data-dir", o.dataDir,
                   "read the data files (qx-ends.dat, qx-ends.snd) from DIR only (default: the "
                   "current directory if it holds one, else the program's folder, else the "
                   "installed share/qx-ends)")
        ->type_name("DIR");
    // One value per --keys and no extra ones, so the list does not swallow the arguments after it;
    // TakeAll then gathers the values of repeated uses in order.
    app.add_option("--keys", keyLists,
                   "repeatable; comma-separated KEY@MS: KEY is pressed at show time MS")
        ->type_name("LIST")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(checked(
            [](std::string& v, std::string& error) { return parseKeyList(v, error).has_value(); },
            "LIST"));
    app.add_flag("--auto-keys", o.machine.autoKeys,
                 "whenever the show waits for a key and none is queued, press } at the gate and "
                 "space at every later wait (default: off)");
    app.add_option("--auto-delay", autoDelay,
                   "automatic keys come MS after the wait began (default 0)")
        ->type_name("MS")
        ->check(checked(time, "MS"));
    app.add_option("--until", until, "stop at show time MS with exit code 0 (default: the end)")
        ->type_name("MS")
        ->check(checked(time, "MS"));
    app.add_flag("--no-chip", o.machine.noChip, "run without the FM card (default: with it)");
    app.add_option("--snapshot", snapshotList,
                   "repeatable; write the state on display at MS (text.bin, vga.bin, dac.bin, "
                   "screen.png, state.json) into DIR")
        ->type_name("MS:DIR")
        ->expected(1)
        ->allow_extra_args(false)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->check(checked(
            [](std::string& v, std::string& error) { return parseSnapshot(v, error).has_value(); },
            "MS:DIR"));
    app.add_option("--log", o.logFile, "write every event as JSON Lines into FILE")
        ->type_name("FILE");
    app.add_option("--wav", o.wavFile, "write the sound, 16-bit stereo at 49,716 Hz, into FILE")
        ->type_name("FILE");
    app.add_option("--video", o.videoFile, "write the video into FILE")->type_name("FILE");
    app.add_option("--frames", o.framesDir, "write every frame as a numbered PNG file into DIR")
        ->type_name("DIR");
    app.add_option("--dro", o.droFile, "write the FM register stream as a DOSBox Raw OPL file")
        ->type_name("FILE");
    // The validator looks at the raw text, so "70.0" and "+70" are refused with this message
    // before CLI11 converts the value for o.fps.
    app.add_option("--fps", o.fps,
                   "frames per second of the video and frames, 1..70 (default 70: the show's "
                   "own frames)")
        ->type_name("N")
        ->check(checked(
            [](std::string& v, std::string& error) {
                if (wholeNumber(v, 1, 70)) return true;
                error = "\"" + v + "\" is not a whole number from 1 to 70";
                return false;
            },
            "N"));
    app.add_option("--size", size,
                   "size of the video and frames, W and H even, 16..7680 each (default 720x400)")
        ->type_name("WxH")
        ->check(checked(
            [](std::string& v, std::string& error) {
                if (parseSize(v)) return true;
                error = "\"" + v + "\" is not WxH with even sizes from 16 to 7680";
                return false;
            },
            "WxH"));
    app.add_option("--quality", o.quality,
                   "video quality: crf:N with N 0..51, or a bit rate from 10k to 100M such as "
                   "800k or 4M (default: the encoder's)")
        ->type_name("Q")
        ->check(checked(
            [](std::string& v, std::string& error) {
                if (validQuality(v)) return true;
                error = "\"" + v + "\" is neither crf:N (N 0..51) nor a bit rate from 10k to 100M";
                return false;
            },
            "Q"));
    app.add_option("--gain", o.gainDb,
                   "gain of the encoded video's sound in dB, -40..40 (default 0)")
        ->type_name("DB")
        ->check(checked(
            [](std::string& v, std::string& error) {
                if (parseGain(v)) return true;
                error = "\"" + v + "\" is not a number of dB from -40 to 40";
                return false;
            },
            "DB"));
    app.add_flag("--quiet", o.quiet,
                 "no progress line (default: one when standard error is a "
                 "terminal)");
    app.footer(wrapText(
        "KEY is a printable character other than the comma, or one of: comma "
        "space enter esc backspace tab f1..f12 up down left right home end "
        "pgup pgdn ins del pad/ pad* pad- pad+ padenter break; shift+, ctrl+ "
        "and alt+ before a key give the PC's code for it with that key held "
        "(ctrl+left, alt+x, shift+f1; ctrl+c is break).\n\nExit codes: the show's own; 3 when the "
        "keys run out at a wait; 64 a usage error; 66 the data directory does "
        "not exist.",
        helpWidth));

    // CLI11's parse for a vector takes its arguments from the back, so they have to be handed over
    // in reverse order.
    std::vector<std::string> reversed(args.rbegin(), args.rend());
    try {
        app.parse(reversed);
    } catch (const CLI::CallForHelp&) {
        // Help and version arrive as exceptions derived from ParseError, so their handlers must
        // stay ahead of the general one, or asking for help would count as a usage error.
        result.text = app.help();
        return result;
    } catch (const CLI::CallForVersion& e) {
        result.text = std::string(e.what()) + "\n";
        return result;
    } catch (const CLI::ParseError& e) {
        result.error = std::string(e.what()) + " (see --help)";
        return result;
    }
    // The validators have already accepted these strings with the same parsers, so the second
    // parse below succeeds and its results are used without a test. A looser validator would break
    // that.
    std::string unused;
    for (const std::string& list : keyLists) {
        const auto keys = parseKeyList(list, unused);
        o.machine.keys.insert(o.machine.keys.end(), keys->begin(), keys->end());
    }
    for (const std::string& s : snapshotList) o.snapshots.push_back(*parseSnapshot(s, unused));
    // An empty string means the option was not given, since its validator refuses an empty value;
    // untilNs then stays unset.
    if (!until.empty()) o.machine.untilNs = parseMilliseconds(until);
    if (!autoDelay.empty()) o.machine.autoDelayNs = *parseMilliseconds(autoDelay);
    if (!size.empty()) o.size = parseSize(size);
    result.options = std::move(o);
    return result;
}

// The show's length with automatic keys, measured; each automatic key's delay adds to it.
// Only the progress line's estimate of the time left depends on it.
constexpr int64_t autoKeysShowNs = 116'568'186'000;
// How many times the automatic delay is added to the measured length; it has to change if the show
// gains or loses a wait for a key.
constexpr int64_t autoKeysWaits = 4;

int64_t expectedShowNs(const VirtualOptions& o) {
    int64_t total = 0;
    if (o.autoKeys && o.keys.empty()) {
        // The delay is capped at 1000 s so that the product stays small however large the option
        // was.
        total =
            autoKeysShowNs + autoKeysWaits * std::min<int64_t>(o.autoDelayNs, 1'000'000'000'000);
    }
    if (o.untilNs && (total == 0 || *o.untilNs < total)) total = *o.untilNs;
    return total;
}

// Checks the settings, opens the outputs, hangs its hooks on the virtual machine, runs the show,
// and then finishes each output in turn. A failure before the show returns at once and clears up
// files already begun; a later one is noted in checks, so the other outputs are still completed.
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
    // An empty folder name is passed on as no choice at all, which leaves the search for the data
    // files to useDataPlace.
    std::optional<std::string> givenDataDir;
    if (!options.dataDir.empty()) givenDataDir = options.dataDir;
    useDataPlace("qx-capture", givenDataDir);
    OutputChecks checks;

    // The video's settings, checked before anything is written.
    const auto quality = parseVideoQuality(options.quality);
    if (!quality) {
        std::fprintf(stderr, "qx-capture: --quality \"%s\" is neither crf:N nor a bit rate\n",
                     options.quality.c_str());
        return exitUsage;
    }
    // Made before the recorder is opened, because the recorder's width and height are taken from
    // it even when --size is absent.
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
    // A .y4m file holds pictures alone, so the recorder gets an audio rate of 0 and no sound;
    // without a video this is false too.
    const bool encodedSound = container && *container != VideoContainer::y4m;

    File log;
    if (!options.logFile.empty()) {
        errno = 0;
        log.reset(std::fopen(options.logFile.c_str(), "w"));
        if (!log) {
            std::fprintf(stderr, "qx-capture: %s: %s\n", options.logFile.c_str(),
                         std::strerror(errno));
            return exitIoError;
        }
    }
    // Keeps the first error in writing the log. Once it is set, further events are skipped and the
    // show runs on; the error is reported at the end.
    int logErrno = 0;

    VirtualPlatform machine(options.machine);
    std::vector<SnapshotRequest> pending = options.snapshots;
    // Sorted by time so that one index can walk through the requests as the clock advances. The
    // sort is stable, so requests for the same moment are written in command-line order.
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
            // The log has been created by now, so giving up here must remove it as well; the same
            // goes for the later failures before the show.
            if (log) removePartialFile(options.logFile);
            return exitIoError;
        }
    }
    PngSequence frames;
    if (!options.framesDir.empty() && !frames.open(options.framesDir)) {
        std::fprintf(stderr, "qx-capture: %s\n", frames.error().c_str());
        video.abandon();
        if (log) removePartialFile(options.logFile);
        return exitIoError;
    }
    const bool wantFrames = video.isOpen() || !options.framesDir.empty();
    int64_t nextFrame = 0;
    // On the heap because the record holds the text page and the VGA memory, which is a lot for a
    // stack.
    auto lastShown = std::make_unique<VideoState>();
    BlinkPhase lastPhase;
    RgbImage picture, lastPicture, frame;
    // While false, the first frame is drawn without comparing, since lastShown and lastPhase hold
    // nothing meaningful yet.
    bool haveFrame = false;
    // Emits the frames due before to, with the state as it stands. nextFrame lives outside, so
    // consecutive calls neither repeat nor skip a frame. With a frame each 1/70 s, an advance from
    // 0 to 20 ms emits those due at 0 and about 14.29 ms; the next, near 28.57 ms, waits for a
    // later call.
    auto writeFramesBefore = [&](int64_t to) {
        for (; vgaFrameNs(nextFrame) < to; ++nextFrame) {
            const VideoState& v = videoState();
            const BlinkPhase phase = blinkPhaseAt(vgaFrameNs(nextFrame));
            bool changed = false;
            // A cheap comparison first, so that a still screen does not cost a rendering 70 times
            // a second.
            if (!haveFrame || !(phase == lastPhase) ||
                std::memcmp(&v, lastShown.get(), sizeof v) != 0) {
                picture = renderScreen(v, phase);
                std::memcpy(lastShown.get(), &v, sizeof v);
                lastPhase = phase;
                // A blink phase or a state that changes nothing on the screen is no change.
                changed = !haveFrame || picture.width != lastPicture.width ||
                          picture.rgb != lastPicture.rgb;
                if (changed) {
                    // Must come before the swap, which moves the new picture into lastPicture and
                    // leaves the old buffer in picture for the next rendering to reuse.
                    shaper.shape(picture, frame);
                    std::swap(picture, lastPicture);
                    haveFrame = true;
                }
            }
            // Unchanged frames are passed on too, with the last shaped picture and changed false,
            // so the outputs keep their timing. The recorder also gets the frame's number, counted
            // at the show's own rate, not at --fps.
            if (video.isOpen()) video.frame(nextFrame, frame, changed);
            if (!options.framesDir.empty()) frames.frame(frame, changed);
        }
    };

    // Descriptor 2 is standard error; when that goes to a file or a pipe the progress line stays
    // off even without --quiet.
    ProgressLine progress(!options.quiet && isatty(2) != 0, expectedShowNs(options.machine));
    // Relies on being called before the show alters the screen at to, because frames and snapshots
    // read the current state. The strict < leaves a snapshot due exactly at to for a later call,
    // so it includes what the show draws at that moment.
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
            // The video may be open already, so it is abandoned rather than finished, as no show
            // has run to fill it.
            video.abandon();
            if (log) removePartialFile(options.logFile);
            return exitIoError;
        }
    }
    // The sound: the FM card as the audio clock renders it, with the speaker mixed in at the
    // exact sample of each tone change.
    SpeakerSynth speaker(audioRateHz);
    std::vector<int16_t> mixed;
    if (!options.wavFile.empty() || encodedSound) {
        machine.onSpeaker = [&](uint16_t hz, int64_t t) {
            // Turns nanoseconds into a sample number: at 49716 Hz, 2.5 s is sample 124290. The
            // product is taken in 128 bits because in 64 it would overflow after about 51 hours of
            // show time.
            speaker.setTone(int64_t((__int128(t) * audioRateHz) / 1000000000), hz);
        };
        machine.onAudio = [&](const int16_t* stereo, size_t n) {
            // The block is const and holds n left and right pairs, so 2 * n values are copied
            // before the speaker is added. The vector is kept between calls to reuse its memory.
            mixed.assign(stereo, stereo + 2 * n);
            // The audio clock already stands at the end of this block, so its first sample lies n
            // earlier: with the clock at 1000 and n = 256, mixing starts at 744.
            speaker.mix(mixed.data(), n, audioClockSample() - int64_t(n));
            if (!options.wavFile.empty()) wav.write(mixed.data(), n);
            if (encodedSound) video.sound(mixed.data(), n);
        };
    }
    DroStream dro;
    const bool wantDro = !options.droFile.empty();
    if (log || wantDro) {
        // One hook serves both outputs: the FM stream picks out the opl events, while the log
        // takes each event of any kind.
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
#ifdef __EMSCRIPTEN__
    // The web build has one thread: the show runs on this one.
    code = runShow(machine, dosPromptScreen());
#else
    // The hooks run by the show touch this function's locals without a lock; that works because
    // this thread does nothing but wait in join, which also makes code and the other results
    // visible afterwards.
    std::thread show([&] { code = runShow(machine, dosPromptScreen()); });
    show.join();
#endif

    while (nextSnapshot < pending.size()) writeSnapshot(pending[nextSnapshot++], checks);
    // The + 1 is needed because writeFramesBefore stops short of its argument; without it a frame
    // due exactly at the end would be missing.
    if (wantFrames) writeFramesBefore(machine.now() + 1); // the frame of the last instant too
    if (video.isOpen() && !video.close()) {
        checks.fail(options.videoFile, video.error());
        removePartialFile(options.videoFile);
    }
    // A failed frame folder is reported but left in place, unlike the single-file outputs, which
    // are removed.
    if (!options.framesDir.empty() && !frames.close()) {
        checks.fail(options.framesDir, frames.error());
    }
    if (!options.wavFile.empty() && !wav.close()) {
        checks.fail(options.wavFile, std::strerror(wav.error()));
        removePartialFile(options.wavFile);
    }
    // The register stream is collected during the show and written in one go here; the end time is
    // passed along with it.
    if (wantDro) {
        errno = 0;
        if (!dro.save(options.droFile, machine.now())) {
            checks.fail(options.droFile, std::strerror(errno != 0 ? errno : EIO));
            removePartialFile(options.droFile);
        }
    }
    if (log) {
        // Buffered lines may fail no sooner than at the flush or the close, so both are checked.
        // The stream is closed even after an earlier error, whose reason is kept, and it must be
        // closed before the file is removed.
        if (logErrno == 0 && std::fflush(log.get()) != 0) logErrno = errno != 0 ? errno : EIO;
        if (std::fclose(log.release()) != 0 && logErrno == 0) logErrno = errno != 0 ? errno : EIO;
        if (logErrno != 0) {
            checks.fail(options.logFile, std::strerror(logErrno));
            removePartialFile(options.logFile);
        }
    }
    progress.finish();
    if (!machine.stopReason().empty()) std::fprintf(stderr, "%s\n", machine.stopReason().c_str());
    // A failed output outranks the show's own exit code, so a script does not take an incomplete
    // capture for a good one.
    if (checks.failed()) {
        checks.report();
        return exitIoError;
    }
    return code;
}
} // namespace qx

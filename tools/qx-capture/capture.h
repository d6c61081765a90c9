// SPDX-License-Identifier: MIT
// qx-capture, the headless recorder: runs the whole show on the virtual machine as fast as
// the host allows and records what it shows, sounds and does.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <sysexits.h>
#include <utility>
#include <vector>

#include "platform/virtual/virtual_platform.h"

namespace qx {

struct SnapshotRequest {
    int64_t timeNs = 0;
    std::string directory;
};

struct CaptureOptions {
    std::string dataDir;
    VirtualOptions machine;
    std::vector<SnapshotRequest> snapshots;
    std::string logFile;
    std::string wavFile;
    std::string videoFile;
    std::string framesDir;
    std::string droFile;
    // Encoded video and frames.
    int fps = 70;                            // --fps: 70 follows the show's frames, else constant
    std::optional<std::pair<int, int>> size; // --size WxH; none: 720x400 with its aspect
    std::string quality;                     // --quality: a CRF ("crf:18") or a bit rate ("4M")
    double gainDb = 0.0;                     // --gain: applied to the encoded sound only
    bool quiet = false;                      // --quiet: no progress line
};

// Usage errors (unknown option, malformed list, a number out of range) give EX_USAGE (64);
// a data directory that does not exist gives EX_NOINPUT (66).
constexpr int exitUsage = EX_USAGE;
constexpr int exitNoInput = EX_NOINPUT;
// An output that cannot be written (opened, written or closed) gives EX_IOERR (74),
// whatever the show's own exit code was.
constexpr int exitIoError = EX_IOERR;

// The latest show time any option may name, in milliseconds (about 11.6 days): far past
// the show's end, and small enough that no sum of times can overflow.
constexpr int64_t maxShowTimeMs = 1'000'000'000;

// What a command line asks for: a run with its options, or a text to print and leave with
// exit code 0 (--help, --version), or a usage error.
struct CaptureCommand {
    std::optional<CaptureOptions> options; // a run
    std::string text;                      // --help or --version: print it, exit 0
    std::string error;                     // a usage error: one line, naming the argument
};

// Parses the arguments after the program name.
CaptureCommand parseCaptureCommand(const std::vector<std::string>& args);

// Parses a time in milliseconds (decimals allowed, at most maxShowTimeMs) into nanoseconds.
std::optional<int64_t> parseMilliseconds(std::string_view text);

// The show time a run will take, when it is known beforehand (0 when not): --until, or the
// show's length with automatic keys.
int64_t expectedShowNs(const VirtualOptions& options);

// Runs the show; returns the show's exit code (or the recorder's own, see VirtualOptions).
int runCapture(const CaptureOptions& options);

} // namespace qx

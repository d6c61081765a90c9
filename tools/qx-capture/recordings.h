// SPDX-License-Identifier: MIT
// The recorder's output files: each one's path and the first failure in writing it, so
// that the run can name the file and the reason, and remove what is left of it.
#pragma once

#include "platform/record/wav_writer.h"

#include <string>
#include <vector>

namespace qx {

class OutputChecks {
public:
    // Records the first failure of `path` (later ones for the same file add nothing).
    void fail(const std::string& path, const std::string& why);
    bool failed() const { return !failures_.empty(); }
    bool failed(const std::string& path) const;
    // One line per failed file on standard error: "qx-capture: PATH: WHY".
    void report() const;

private:
    struct Failure {
        std::string path, why;
    };
    std::vector<Failure> failures_;
};

// Removes a partial output, but only a regular file: the path may name a device.
void removePartialFile(const std::string& path);

} // namespace qx

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace qx {

// One line on standard error while a recording runs: show time done of the total (when it
// is known), the speed against real time and the time left.  It first shows after a second
// of wall time, is redrawn a few times a second and erased at the end.
class ProgressLine {
public:
    // `enabled`: standard error is a terminal and the user did not ask for quiet.
    ProgressLine(bool enabled, int64_t totalNs, FILE* out = stderr);
    ~ProgressLine() { finish(); }
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;
    void update(int64_t showNs);
    void finish(); // erases the line if it was drawn

    // The text of the line, without the carriage return.
    static std::string text(int64_t showNs, int64_t totalNs, double wallSeconds);

private:
    using Clock = std::chrono::steady_clock;
    bool enabled_;
    int64_t totalNs_;
    FILE* out_;
    Clock::time_point start_, next_;
    bool drawn_ = false;
};

} // namespace qx

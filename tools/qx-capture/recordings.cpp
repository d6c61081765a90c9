// SPDX-License-Identifier: MIT
#include "tools/qx-capture/recordings.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <sys/stat.h>

namespace qx {

// Collects write failures by path for a final report, deletes partial outputs and draws the
// progress line. Failures are kept in the order they came, and a linear search by path keeps out
// duplicates. The progress line depends on repeated update calls, which compare the wall clock
// with a deadline; finish clears what they drew.
void OutputChecks::fail(const std::string& path, const std::string& why) {
    if (!failed(path)) failures_.push_back({path, why});
}

bool OutputChecks::failed(const std::string& path) const {
    for (const Failure& f : failures_) {
        if (f.path == path) return true;
    }
    return false;
}

void OutputChecks::report() const {
    for (const Failure& f : failures_) {
        std::fprintf(stderr, "qx-capture: %s: %s\n", f.path.c_str(), f.why.c_str());
    }
}

void removePartialFile(const std::string& path) {
    struct stat st {};
    // lstat does not follow a symbolic link, so a link is left in place even when it points to a
    // regular file.
    if (::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) std::remove(path.c_str());
}

} // namespace qx

namespace qx {

namespace {

std::string clockTime(double seconds) {
    // Rounding comes before the split, so 59.6 gives 1:00, not 0:60.
    const long s = std::lround(std::max(seconds, 0.0));
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    return text;
}

} // namespace

ProgressLine::ProgressLine(bool enabled, int64_t totalNs, FILE* out)
    : enabled_(enabled), totalNs_(totalNs), out_(out), start_(Clock::now()),
      next_(start_ + std::chrono::seconds(1)) {}

std::string ProgressLine::text(int64_t showNs, int64_t totalNs, double wallSeconds) {
    const double show = double(showNs) / 1e9;
    const double speed = wallSeconds > 0 ? show / wallSeconds : 0;
    char line[160];
    if (totalNs > 0 && showNs <= totalNs) {
        const double total = double(totalNs) / 1e9;
        // With 30 of 120 seconds shown after 10 of wall time, the speed is 3 and (120 - 30) / 3
        // gives 0:30.
        const std::string left = speed > 0 ? clockTime((total - show) / speed) : "?";
        std::snprintf(line, sizeof line,
                      "qx-capture: %s of %s show time (%3.0f%%), %.1fx real time, %s left",
                      clockTime(show).c_str(), clockTime(total).c_str(), 100.0 * show / total,
                      speed, left.c_str());
    } else {
        std::snprintf(line, sizeof line, "qx-capture: %s show time, %.1fx real time",
                      clockTime(show).c_str(), speed);
    }
    return line;
}

void ProgressLine::update(int64_t showNs) {
    if (!enabled_) return;
    const Clock::time_point now = Clock::now();
    if (now < next_) return;
    // Counted from now, not from the old deadline, so a long gap between calls brings no burst of
    // redraws.
    next_ = now + std::chrono::milliseconds(250);
    const double wall = std::chrono::duration<double>(now - start_).count();
    std::fprintf(out_, "\r\033[K%s", text(showNs, totalNs_, wall).c_str());
    std::fflush(out_);
    drawn_ = true;
}

void ProgressLine::finish() {
    // Makes a second call harmless, such as the destructor's, and keeps escape codes out of a
    // stream that never had a line.
    if (!drawn_) return;
    std::fprintf(out_, "\r\033[K");
    std::fflush(out_);
    drawn_ = false;
}

} // namespace qx

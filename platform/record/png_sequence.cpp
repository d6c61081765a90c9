// SPDX-License-Identifier: MIT
#include "platform/record/png_sequence.h"

#include "platform/render/image_files.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace qx {

// The workers must be joined before workers_ is destroyed: destroying a joinable std::thread ends
// the process.
PngSequence::~PngSequence() { close(); }

bool PngSequence::open(const std::string& directory, int threads) {
    directory_ = directory;
    error_.clear();
    next_ = 0;
    haveCurrent_ = false;
    closing_ = false;
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    if (ec || !std::filesystem::is_directory(directory, ec)) {
        error_ = directory + ": " + (ec ? ec.message() : "not a folder");
        return false;
    }
    // Tested here so that an unwritable folder is reported at once and not later by a worker.
    if (::access(directory.c_str(), W_OK) != 0) {
        error_ = directory + ": " + std::strerror(errno);
        return false;
    }
    // hardware_concurrency() may return 0, which becomes one thread; 16 becomes 8. An explicit
    // count is not capped.
    const unsigned n = threads > 0
                           ? unsigned(threads)
                           : std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    // Two waiting jobs for each thread bound the memory held in pictures; past that submit()
    // blocks the caller.
    maxQueue_ = 2 * size_t(n);
    // Where no thread can be started (a build without threads), the frames are encoded on
    // the caller's thread instead.
    try {
        for (unsigned i = 0; i < n; ++i) workers_.emplace_back([this] { work(); });
    } catch (const std::system_error&) {
        // If some threads did start, they carry the work alone.
        onCaller_ = workers_.empty();
    }
    return true;
}

std::string PngSequence::name(int64_t frame) const {
    char text[32];
    std::snprintf(text, sizeof text, "%06lld.png", static_cast<long long>(frame));
    return (std::filesystem::path(directory_) / text).string();
}

// The latest picture is held back in current_ until a different one arrives, because its job must
// know how many repeats follow. Frames A, A, A, B give a job for A with first 0 and count 3, and B
// then starts at 3.
void PngSequence::frame(const RgbImage& picture, bool changed) {
    if (workers_.empty() && !onCaller_) return;
    if (changed || !haveCurrent_) {
        if (haveCurrent_) submit();
        current_ = Job{std::make_shared<const RgbImage>(picture), next_, 1};
        haveCurrent_ = true;
    } else {
        ++current_.count;
    }
    ++next_;
}

void PngSequence::submit() {
    if (onCaller_) {
        run(current_);
        haveCurrent_ = false;
        return;
    }
    std::unique_lock lock(mutex_);
    // A worker signals room_ each time it takes a job, so a full queue slows the caller down and
    // drops nothing.
    room_.wait(lock, [this] { return queue_.size() < maxQueue_; });
    queue_.push_back(std::move(current_));
    haveCurrent_ = false;
    ready_.notify_one();
}

void PngSequence::work() {
    for (;;) {
        Job job;
        {
            std::unique_lock lock(mutex_);
            ready_.wait(lock, [this] { return closing_ || !queue_.empty(); });
            // An empty queue gets past the wait only when closing, so jobs still queued at close
            // are finished first.
            if (queue_.empty()) return;
            job = std::move(queue_.front());
            queue_.pop_front();
            room_.notify_one();
        }
        // Run without the lock, so that the workers encode in parallel and submit() can go on
        // queueing.
        run(job);
    }
}

void PngSequence::run(const Job& job) {
    std::string why;
    const std::string first = name(job.first);
    std::string failed;
    if (!writePng(first, *job.picture, PngOptions{1, true}, &why)) {
        failed = first;
    } else {
        for (int64_t i = 1; i < job.count && failed.empty(); ++i) {
            const std::string repeat = name(job.first + i);
            // link() refuses a name that exists, so a file left from an earlier run has to go
            // first.
            std::remove(repeat.c_str());
            if (::link(first.c_str(), repeat.c_str()) == 0) continue;
            std::error_code ec;
            std::filesystem::copy_file(first, repeat,
                                       std::filesystem::copy_options::overwrite_existing, ec);
            if (ec) {
                failed = repeat;
                why = ec.message();
            }
        }
    }
    if (!failed.empty()) {
        // Workers share error_, and the failure recorded first is kept.
        std::lock_guard lock(mutex_);
        if (error_.empty()) error_ = failed + ": " + why;
    }
}

bool PngSequence::close() {
    // submit() looks at onCaller_, so the last job has to go through before the flag is cleared.
    if (onCaller_ && haveCurrent_) submit();
    onCaller_ = false;
    if (workers_.empty()) return error_.empty();
    if (haveCurrent_) submit();
    {
        std::lock_guard lock(mutex_);
        // Set under the mutex so that a worker between its test and its sleep cannot miss the
        // wake-up. Once the threads are joined, error_ can be read without the lock.
        closing_ = true;
    }
    ready_.notify_all();
    for (std::thread& t : workers_) t.join();
    workers_.clear();
    return error_.empty();
}

} // namespace qx

// SPDX-License-Identifier: MIT
// A folder of numbered PNG frames (000000.png, 000001.png, ...), one for each of the
// show's frames.  Each distinct picture is encoded once, on a pool of threads, at a fast
// zlib level; a frame that repeats the one before is a hard link to that file (a copy
// where the file system has no links).
#pragma once

#include "platform/render/renderer.h"

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace qx {

class PngSequence {
public:
    PngSequence() = default;
    ~PngSequence();
    PngSequence(const PngSequence&) = delete;
    PngSequence& operator=(const PngSequence&) = delete;

    // Creates the folder; false with error() set when it cannot.
    bool open(const std::string& directory, int threads = 0);
    // The next frame: a new picture, or (changed false) the same as the one before.
    void frame(const RgbImage& picture, bool changed);
    // Waits for every file; false if any failed (error() names the first).
    bool close();
    const std::string& error() const { return error_; }
    const std::string& directory() const { return directory_; }

private:
    struct Job {
        std::shared_ptr<const RgbImage> picture;
        int64_t first = 0; // the frame number of its file
        int64_t count = 1; // itself and the repeats after it
    };
    void submit();
    void work();
    void run(const Job& job);
    std::string name(int64_t frame) const;

    std::string directory_, error_;
    std::vector<std::thread> workers_;
    std::mutex mutex_;
    std::condition_variable ready_, room_;
    std::deque<Job> queue_;
    size_t maxQueue_ = 8;
    bool closing_ = false;
    bool onCaller_ = false; // no worker could be started: encode on the caller's thread
    Job current_;
    bool haveCurrent_ = false;
    int64_t next_ = 0;
};

} // namespace qx

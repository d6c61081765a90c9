// SPDX-License-Identifier: MIT
// A machine with no screen, no keys, no speaker and no DOS output: show time simply jumps
// to the end of every wait.  For tools and tests that drive the music on their own clock.
#pragma once

#include "machine/platform.h"

namespace qx {

class NullPlatform : public Platform {
public:
    void sleepUntilNs(int64_t t) override { now_ = t; }
    int64_t nowNs() override { return now_; }
    bool takeKey(KeyEvent&) override { return false; }
    int64_t waitForKey(int64_t t) override { return t; }
    int64_t idle(int64_t t) override { return t; }
    bool takeBreak() override { return false; }
    bool haltRequested() override { return false; }
    void present(const VideoState&, int64_t) override {}
    void speaker(uint16_t, int64_t) override {}
    void dosWrite(std::string_view) override {}

protected:
    int64_t now_ = 0;
};

} // namespace qx

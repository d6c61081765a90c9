// SPDX-License-Identifier: MIT
// A machine on the virtual backend for unit tests: fresh state, the DOS prompt screen, and
// helpers to read the text page.
#pragma once

#include "machine/machine.h"
#include "platform/virtual/virtual_platform.h"
#include "show/boot.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace qx::test {

class MachineTest : public ::testing::Test {
protected:
    void SetUp() override { start(VirtualOptions{}); }
    void TearDown() override {
        powerOffMachine();
        setHeapCapacity(defaultHeapCapacity);
        setDataDirectory("");
    }

    void start(VirtualOptions options, const VideoState& screen = dosPromptScreen()) {
        machine = std::make_unique<VirtualPlatform>(std::move(options));
        bootMachine(*machine.get(), screen);
    }

    // The characters of screen row y (from 1), trailing blanks removed.
    static std::string row(int y) {
        std::string s;
        for (int x = 0; x < 80; ++x) s += char(textScreen()[(y - 1) * 160 + x * 2]);
        return s.substr(0, s.find_last_not_of(' ') + 1);
    }
    static uint8_t attr(int x, int y) { return textScreen()[(y - 1) * 160 + (x - 1) * 2 + 1]; }

    // Runs `body` and returns the exit code it halted with, or -1 if it returned.
    template <typename Body>
    static int haltCode(Body body) {
        try {
            body();
        } catch (const ShowHalt& h) {
            return h.exitCode;
        }
        return -1;
    }

    std::unique_ptr<VirtualPlatform> machine;
};

} // namespace qx::test

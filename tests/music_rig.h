// SPDX-License-Identifier: MIT
// A virtual machine for the music tests: the virtual backend, the FM card plugged in (or
// not), every register write and music interrupt recorded.
#pragma once

#include "machine/machine.h"
#include "machine/pc.h"
#include "music/music.h"
#include "platform/virtual/virtual_platform.h"
#include "show/boot.h"

#include <cstdint>
#include <vector>

namespace qx::test {

struct RegWrite {
    uint8_t reg = 0;
    uint8_t value = 0;
    bool byTick = false;
    bool operator==(const RegWrite& o) const { return reg == o.reg && value == o.value; }
};

struct MusicRig {
    VirtualPlatform vp;
    std::vector<RegWrite> writes;
    int ticks = 0;
    std::vector<uint8_t> image;

    explicit MusicRig(bool chip = true, VirtualOptions options = {})
        : vp(withChip(std::move(options), chip)) {
        vp.onEvent = [this](const ShowEvent& e) {
            if (e.kind == ShowEvent::Kind::opl)
                writes.push_back({e.reg, uint8_t(e.value), e.byTick});
            if (e.kind == ShowEvent::Kind::tick) ++ticks;
        };
        bootMachine(vp);
    }
    ~MusicRig() { powerOffMachine(); }

    static VirtualOptions withChip(VirtualOptions options, bool chip) {
        options.noChip = !chip;
        return options;
    }

    // Installs the timer and starts `module` from memory; the write log starts afresh.
    MusicStatus start(std::vector<uint8_t> module) {
        image = std::move(module);
        installMusicTimer();
        const MusicStatus s = startModule(image.data(), uint32_t(image.size()));
        writes.clear();
        return s;
    }

    void tick(int n = 1) {
        for (int i = 0; i < n; ++i) sequencerTick();
    }

    // Writes to one register since the log was last cleared.
    std::vector<uint8_t> valuesOf(uint8_t reg) const {
        std::vector<uint8_t> v;
        for (const RegWrite& w : writes) {
            if (w.reg == reg) v.push_back(w.value);
        }
        return v;
    }
};

} // namespace qx::test

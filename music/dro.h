// SPDX-License-Identifier: MIT
// A writer of DOSBox Raw OPL files, version 2.0: the FM register stream with its timing in
// milliseconds, as DRO players read it.  Feed it every register write of the card with its
// show time (ShowEvent::Kind::opl), then take the file's bytes.
//
// Writes to register numbers that an OPL2 does not decode (such as 36h-3Fh, which the chip
// reset of the driver also writes) change nothing on the chip and are left out, so that the
// 123 registers the chip has fit the format's table of 128 codes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// True for the registers that an OPL2 decodes.
bool oplRegisterExists(uint8_t reg);

class DroStream {
public:
    // Writes must come in time order; a time before the previous one counts as that one.
    void write(int64_t timeNs, uint8_t reg, uint8_t value);
    // The whole file, ending at `endNs` (the length of the recording).
    std::vector<uint8_t> bytes(int64_t endNs) const;
    bool save(const std::string& path, int64_t endNs) const;

private:
    struct Write {
        uint32_t ms;
        uint8_t reg, value;
    };
    std::vector<Write> writes_;
    uint32_t lastMs_ = 0;
};

} // namespace qx

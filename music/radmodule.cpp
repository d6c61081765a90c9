// SPDX-License-Identifier: MIT
// Index over a RAD 1.0 module image.
#include "music/radmodule.h"

#include <algorithm>

namespace qx {

RadModule radModule;

const char* musicStatusName(MusicStatus status) {
    switch (status) {
    case MusicStatus::plays: return "plays";
    case MusicStatus::noChip: return "no chip";
    case MusicStatus::timerNotInstalled: return "timer not installed";
    case MusicStatus::notRad: return "not a RAD module";
    case MusicStatus::badVersion: return "not version 1.0";
    case MusicStatus::cannotOpen: return "cannot open the file";
    case MusicStatus::fileError: return "file range or read error";
    case MusicStatus::noMemory: return "not enough memory";
    }
    return "unknown status";
}

uint16_t patternPosition(uint8_t pattern) {
    if (pattern >= patternCount) return 0;
    const uint32_t entry = radModule.patternTablePos + 2u * pattern;
    if (!inImage(entry, 2)) return 0;
    const uint16_t pos = uint16_t(imageByte(entry) | (imageByte(entry + 1) << 8));
    return pos < radModule.imageSize ? pos : 0;
}

MusicStatus indexModule(const uint8_t* moduleImage, uint32_t imageSize, ModuleHeader& header) {
    RadModule& m = radModule;
    m.moduleImage = moduleImage;
    // Positions are 16-bit: nothing past 65,535 can be addressed.
    m.imageSize = moduleImage != nullptr ? std::min<uint32_t>(imageSize, 0xFFFF) : 0;
    header = ModuleHeader{};

    if (imageByte(0) != 0x52 || imageByte(1) != 0x41 || imageByte(2) != 0x44 ||
        imageByte(3) != 0x20) {
        return MusicStatus::notRad;
    }
    if (imageByte(16) != 0x10) return MusicStatus::badVersion;

    const uint8_t flags = imageByte(17);
    header.initialSpeed = flags & 0x1F;
    header.slowTimer = (flags & 0x40) != 0;

    uint32_t p = 18;
    if (flags & 0x80) {
        while (p < m.imageSize && imageByte(p) != 0) ++p;
        ++p; // the 00h itself (or the end of the image)
    }

    for (;;) {
        const uint8_t n = imageByte(p);
        if (n == 0) break;
        ++p;
        if (!inImage(p, instrumentBytes)) { // a record the image cuts short ends the module
            p = m.imageSize;
            break;
        }
        if (n <= instrumentCount) m.instrumentPos[n] = uint16_t(p);
        p += instrumentBytes;
    }
    if (p < m.imageSize) ++p; // the 00h that ends the records

    const uint8_t storedLength = imageByte(p);
    ++p;
    m.orderListPos = p;
    // The order list ends where the image does.
    m.orderLength =
        uint16_t(p >= m.imageSize ? 0 : std::min<uint32_t>(storedLength, m.imageSize - p));
    m.patternTablePos = p + storedLength;

    // Order entry 0 is taken as a pattern number as it stands; an empty order list has none.
    header.firstPatternPos = m.orderLength > 0 ? patternPosition(imageByte(m.orderListPos)) : 0;
    return MusicStatus::plays;
}

} // namespace qx

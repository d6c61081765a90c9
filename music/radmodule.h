// SPDX-License-Identifier: MIT
// The RAD 1.0 module format as the player reads it, the index built over a module image in
// memory, and the status codes of the music subsystem.
//
// Layout of an image (two-byte values low byte first):
//   0   16  signature; bytes 0-3 must be "RAD "
//   16  1   version, 10h
//   17  1   flags: bits 0-4 initial speed, bit 6 slow timer (18.2 ticks/s), bit 7 description
//   18  ..  description up to and including its first 00h (only with flag bit 7)
//   ..  12  instrument records: number 1..31, then 11 register bytes; 00h ends the list
//   ..  1   order-list length L, then L order entries (bit 7: jump to position AND 7Fh)
//   ..  64  pattern offset table: 32 offsets from the image start, 0 = no stored lines
// Pattern data: stored lines, each a line byte (bits 0-6 line, bit 7 last stored line) and
// channel entries of channel byte (bits 0-6 channel, bit 7 last entry), note byte (bits 0-3
// note, 4-6 octave, 7 instrument bit 4), instrument/effect byte (high nibble instrument bits
// 0-3, low nibble effect) and, for an effect other than 0, a parameter byte.
//
// A damaged image never makes the player read outside it: every read is checked against
// `imageSize`, and whatever lies past the end reads as the end of the list being read
// (description, instruments, order list, pattern).
#pragma once

#include <cstdint>

namespace qx {

enum class MusicStatus : uint8_t {
    plays = 0,             // the module plays
    noChip = 1,            // no OPL2 chip was found when the timer service was installed
    timerNotInstalled = 2, // installMusicTimer has not run
    notRad = 3,            // the image does not begin with "RAD "
    badVersion = 4,        // the version byte is not 10h
    cannotOpen = 5,        // the file cannot be opened
    fileError = 6,         // empty range, range past the end of the file, or seek/read/close failed
    noMemory = 7,          // not enough free memory for the image
};

// "plays", "no chip", ... for messages.
const char* musicStatusName(MusicStatus status);

constexpr uint32_t maxModuleSize = 65528;
constexpr int patternCount = 32;
constexpr int instrumentCount = 31;
constexpr int instrumentBytes = 11;

struct RadModule {
    const uint8_t* moduleImage = nullptr;
    uint32_t imageSize = 0; // bytes of the image that may be read (at most 65,535)
    // Position of instrument n's 11 register bytes, [1..31]; 0 = not defined.
    uint16_t instrumentPos[instrumentCount + 1] = {};
    uint16_t orderLength = 0; // order entries that lie inside the image (0..255)
    uint32_t orderListPos = 0;
    uint32_t patternTablePos = 0;
};
extern RadModule radModule;

// What indexModule learns besides the index itself.
struct ModuleHeader {
    uint8_t initialSpeed = 0;     // flags AND 1Fh
    bool slowTimer = false;       // flags bit 6
    uint16_t firstPatternPos = 0; // stored lines of the pattern at order position 0
};

// Makes the image the current module and indexes it.  Returns plays, notRad or badVersion.
// Instrument records numbered above 31 are passed over; records that the image cuts short
// end the list.  The image is only read.
MusicStatus indexModule(const uint8_t* moduleImage, uint32_t imageSize, ModuleHeader& header);

// Reads of the current image.  Anything at or past the end reads as `fallback`.
inline uint8_t imageByte(uint32_t pos, uint8_t fallback = 0) {
    return pos < radModule.imageSize ? radModule.moduleImage[pos] : fallback;
}
inline bool inImage(uint32_t pos, uint32_t count) {
    return pos + uint64_t(count) <= radModule.imageSize;
}

// The stored lines of pattern `pattern` (order entry without bit 7), 0 when it has none.
// Pattern numbers above 31 name no entry of the table and play as patterns without stored
// lines; so do table entries that point outside the image.
uint16_t patternPosition(uint8_t pattern);

} // namespace qx

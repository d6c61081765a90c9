// SPDX-License-Identifier: MIT
// Music loading and start.
#include "music/musicstart.h"

#include "machine/machine.h"
#include "music/musictimer.h"
#include "music/opldriver.h"
#include "music/radplayer.h"

namespace qx {

MusicStatus playModuleFile(std::string_view fileName, int32_t fileOffset, int32_t moduleSize) {
    if (!musicTimer.timerInstalled) return MusicStatus::timerNotInstalled;
    stopMusic();

    DataFile file;
    openDataFile(file, fileName.substr(0, 79));
    if (ioStatus() != 0) return MusicStatus::cannotOpen;

    auto fail = [&file](MusicStatus status) {
        closeDataFile(file);
        ioStatus();
        return status;
    };

    const int32_t fileSize = dataFileSize(file);
    if (ioStatus() != 0) return fail(MusicStatus::fileError);
    if (moduleSize == 0) {
        const int64_t rest = int64_t(fileSize) - fileOffset;
        moduleSize = rest < int64_t(maxModuleSize) ? int32_t(rest) : int32_t(maxModuleSize);
    }
    // A size outside 1..65,528 or a range past the end of the file is refused here, before
    // any memory is reserved.  (A negative size or one above the maximum would otherwise
    // reserve its low 16 bits and read past the block.)
    if (moduleSize <= 0 || moduleSize > int32_t(maxModuleSize) || fileOffset < 0 ||
        int64_t(fileOffset) + moduleSize > fileSize) {
        return fail(MusicStatus::fileError);
    }
    seekDataFile(file, fileOffset);
    if (ioStatus() != 0) return fail(MusicStatus::fileError);
    const uint32_t size = uint32_t(moduleSize);
    if (largestFreeBlock() < size) return fail(MusicStatus::noMemory);

    uint8_t* block = allocateBlock(size);
    blockRead(file, block, size);
    if (ioStatus() != 0) {
        closeDataFile(file);
        ioStatus();
        freeBlock(block, size);
        return MusicStatus::fileError;
    }
    closeDataFile(file);
    if (ioStatus() != 0) {
        freeBlock(block, size);
        return MusicStatus::fileError;
    }

    const MusicStatus status = startModule(block, size);
    if (status != MusicStatus::plays) {
        freeBlock(block, size);
        return status;
    }
    // Playback has begun: the interrupt may run now, but it never reads these two.
    radPlayer.ownedImage = block;
    radPlayer.imageSize = size;
    radPlayer.imageOwned = true;
    return MusicStatus::plays;
}

MusicStatus startModule(const uint8_t* moduleImage, uint32_t imageSize) {
    if (!oplDriver.chipPresent) return MusicStatus::noChip;
    if (!musicTimer.timerInstalled) return MusicStatus::timerNotInstalled;
    stopMusic();
    oplWrite(0x01, 0x20); // waveform selection on
    oplWrite(0x08, 0x00);
    oplWrite(0xBD, 0x00); // no percussion, no deep vibrato or tremolo

    ModuleHeader header;
    const MusicStatus status = indexModule(moduleImage, imageSize, header);
    if (status != MusicStatus::plays) return status;

    RadPlayer& pl = radPlayer;
    pl.songSpeed = header.initialSpeed;
    if (header.slowTimer) {
        useStandardRate();
    } else {
        useFastRate();
    }
    pl.linePos = header.firstPatternPos;
    pl.orderPos = 0;
    pl.speedCounter = 0;
    pl.currentLine = 0;
    InterruptsDisabled lock;
    pl.musicPlaying = true;
    return MusicStatus::plays;
}

} // namespace qx

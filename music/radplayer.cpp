// SPDX-License-Identifier: MIT
// Sequencer and effects.
//
// The module is read in place.  Every read is checked against the image: a stored line or
// an entry that the image cuts short ends the pattern, an order entry or a pattern offset
// outside it plays as a pattern without stored lines.  Channel numbers 9..127 name no
// channel of the chip; their entries are read over and not played.
#include "music/radplayer.h"

#include "machine/machine.h"
#include "machine/pc.h"
#include "music/radmodule.h"

namespace qx {

RadPlayer radPlayer;

namespace {

// The volume slide of a parameter: 1..49 lower the volume by P per tick, 50 leaves it,
// 51..99 raise it by P - 50 (50 - P as a signed byte).
int8_t volumeSlideOf(uint8_t p) { return p < 50 ? int8_t(p) : int8_t(uint8_t(50 - p)); }

// One channel entry read from the image at `pos`; false if the image cuts it short.
struct StoredEntry {
    uint8_t channel = 0, note = 0, instrEffect = 0, parameter = 0;
    uint32_t next = 0; // position after the entry
};
bool readEntry(uint32_t pos, StoredEntry& e) {
    if (!inImage(pos, 3)) return false;
    e.channel = imageByte(pos);
    e.note = imageByte(pos + 1);
    e.instrEffect = imageByte(pos + 2);
    e.next = pos + 3;
    if (e.instrEffect & 0x0F) {
        if (!inImage(e.next, 1)) return false;
        e.parameter = imageByte(e.next);
        ++e.next;
    }
    return true;
}

// The position of the stored line after the one at `pos` (0 when that was the pattern's
// last, or when the image ends first).
uint16_t lineAfter(uint32_t pos) {
    const uint8_t lineByte = imageByte(pos);
    uint32_t p = pos + 1;
    StoredEntry e;
    do {
        if (!readEntry(p, e)) return 0;
        p = e.next;
    } while (!(e.channel & 0x80));
    if ((lineByte & 0x80) || p >= radModule.imageSize) return 0;
    return uint16_t(p);
}

} // namespace

void advanceOrder() {
    RadPlayer& pl = radPlayer;
    const RadModule& m = radModule;
    if (m.orderLength == 0) { // no order entries: nothing to play
        pl.orderPos = 0;
        pl.linePos = 0;
        return;
    }
    uint32_t p = uint32_t(pl.orderPos) + 1;
    if (p >= m.orderLength) p = 0;
    uint8_t e = imageByte(m.orderListPos + p);
    // Jump entries: follow the chain.  Targets are not compared with the list's length,
    // but a target outside the image or a chain that comes back to a position it has
    // already passed ends in a pattern without stored lines.
    bool visited[128] = {};
    while (e & 0x80) {
        if (p < 128) visited[p] = true;
        p = e & 0x7F;
        if (visited[p] || !inImage(m.orderListPos + p, 1)) {
            pl.orderPos = uint16_t(p);
            pl.linePos = 0;
            return;
        }
        e = imageByte(m.orderListPos + p);
    }
    pl.orderPos = uint16_t(p);
    pl.linePos = patternPosition(e);
}

EntryResult playEntry(uint8_t c, uint8_t N, uint8_t E, uint8_t P) {
    RadPlayer& pl = radPlayer;
    const uint8_t n = N & 0x0F;
    const uint8_t octave = (N >> 4) & 7;
    const uint8_t instrument = uint8_t((N >> 7) * 16 + (E >> 4));
    const uint8_t effect = E & 0x0F;

    if (N != 0) {
        if (effect == 3) {
            // Tone portamento toward the entry's note: no key off, no instrument.
            if (n < 1 || n > 12) return {};
            pl.portaTarget[c] = uint16_t(octave * 344 + noteFreq[n] - 342);
            pl.portaActive[c] = true;
            if (P != 0) pl.portaSpeed[c] = P;
            return {};
        }
        keyOff(c);
        // An entry of the instrument table that an earlier, longer module left behind can
        // point past the end of this image: such an instrument is passed over like one
        // that is not defined.
        const uint16_t record = instrument != 0 ? radModule.instrumentPos[instrument] : 0;
        if (record != 0 && inImage(record, instrumentBytes)) {
            loadInstrument(c, radModule.moduleImage + record);
        }
        // Note 15 is a key off; 0, 13 and 14 name no note of the scale and key nothing on
        // either, so such an entry only releases the channel and changes its instrument.
        if (n >= 1 && n <= 12) noteOn(c, n, octave);
    }

    switch (effect) {
    case 0x1: pl.pitchSlide[c] = int8_t(P); break;
    case 0x2: pl.pitchSlide[c] = int8_t(uint8_t(-P)); break;
    case 0x3:
        if (P != 0) pl.portaSpeed[c] = P;
        pl.portaActive[c] = true;
        break;
    case 0x5:
        pl.volumeSlide[c] = volumeSlideOf(P);
        pl.portaActive[c] = true;
        break;
    case 0xA: pl.volumeSlide[c] = volumeSlideOf(P); break;
    case 0xC: setVolume(c, P); break;
    case 0xD:
        if (P < 64) return {true, P};
        break;
    case 0xF: pl.songSpeed = P; break;
    default: break;
    }
    return {};
}

void updateEffects() {
    RadPlayer& pl = radPlayer;
    for (uint8_t c = 0; c < oplChannels; ++c) {
        if (pl.pitchSlide[c] != 0) {
            // A slide that would carry the pitch below 0 stops at 0 (the top is held by
            // setPitch), rather than wrapping round to the highest octave.
            const int32_t p = int32_t(getPitch(c)) + pl.pitchSlide[c];
            setPitch(c, uint16_t(p < 0 ? 0 : p > 0xFFFF ? 0xFFFF : p));
        }
        if (pl.volumeSlide[c] != 0) {
            int v = 63 - (oplDriver.shadowLevel[c] & 0x3F);
            v -= pl.volumeSlide[c];
            if (pl.volumeSlide[c] < 0) {
                if (v > 63) v = 63;
            } else if (v < 0) {
                v = 0;
            }
            setVolume(c, uint8_t(v));
        }
        if (pl.portaActive[c]) {
            uint16_t p = getPitch(c);
            const uint16_t target = pl.portaTarget[c];
            const int8_t d = int8_t(pl.portaSpeed[c]);
            bool arrived = p == target;
            if (p > target) {
                p = uint16_t(p - d);
                arrived = !(p > target);
            } else if (p < target) {
                p = uint16_t(p + d);
                arrived = !(p < target);
            }
            if (arrived) {
                p = target;
                pl.portaActive[c] = false;
            }
            setPitch(c, p);
        }
    }
}

void sequencerTick() {
    RadPlayer& pl = radPlayer;
    if (!pl.musicPlaying) return;
    if (pl.speedCounter != 0) {
        --pl.speedCounter;
        updateEffects();
        return;
    }

    // Line tick.
    for (int c = 0; c < oplChannels; ++c) {
        pl.pitchSlide[c] = 0;
        pl.volumeSlide[c] = 0;
        pl.portaActive[c] = false;
    }

    EntryResult result;
    if (pl.linePos != 0) {
        const uint32_t start = pl.linePos;
        if (start >= radModule.imageSize) {
            pl.linePos = 0;
        } else if ((imageByte(start) & 0x7F) == pl.currentLine) {
            const bool lastLine = (imageByte(start) & 0x80) != 0;
            uint32_t p = start + 1;
            StoredEntry e;
            for (;;) {
                if (!readEntry(p, e)) { // the image ends inside the line: so does the pattern
                    pl.linePos = 0;
                    break;
                }
                p = e.next;
                if ((e.channel & 0x7F) < oplChannels) {
                    result = playEntry(e.channel & 0x7F, e.note, e.instrEffect, e.parameter);
                    if (result.patternBreak) break;
                }
                if (e.channel & 0x80) {
                    pl.linePos = lastLine || p >= radModule.imageSize ? 0 : uint16_t(p);
                    break;
                }
            }
        }
    }

    if (!result.patternBreak) {
        pl.speedCounter = uint8_t(pl.songSpeed - 1);
        if (++pl.currentLine >= 64) {
            pl.currentLine = 0;
            advanceOrder();
        }
    } else {
        const uint8_t t = result.breakLine;
        pl.speedCounter = pl.songSpeed;
        pl.currentLine = t;
        advanceOrder();
        while (pl.linePos != 0 && (imageByte(pl.linePos) & 0x7F) < t)
            pl.linePos = lineAfter(pl.linePos);
    }
    updateEffects();
}

void stopMusic() {
    RadPlayer& pl = radPlayer;
    {
        // Waits for a tick that is running to end; no later tick sees the module.
        InterruptsDisabled lock;
        pl.musicPlaying = false;
    }
    if (pl.imageOwned) {
        freeBlock(pl.ownedImage, pl.imageSize);
        pl.ownedImage = nullptr;
        pl.imageOwned = false;
    }
    resetOpl();
}

} // namespace qx

// SPDX-License-Identifier: MIT
// The FM card: an AdLib-compatible board with one OPL2 (YM3812) at I/O ports 388h/389h.
//
// Port 388h is the address latch on output and the status register on input; port 389h
// takes the data for the latched register.  The status register shows the chip's two
// timers: bit 7 is set when either unmasked timer has expired, bit 6 for timer 1 (80 us
// steps), bit 5 for timer 2 (320 us steps); the low bits read 06h as on the real chip.
// With no card in the machine every read gives FFh and writes go nowhere.
//
// Time, as the card sees it, is the time of the interrupt being run when a write comes
// from the music interrupt, and the show time otherwise; so the timers expire in show time
// and chip detection gives the same answer on every run of the virtual clock.
//
// Sound comes from the Nuked OPL3 core run in OPL2 mode at the chip's own rate of
// 49,716 Hz (14.31818 MHz / 288); the card is the audio clock's FM source.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qx {

constexpr uint16_t fmAddressPort = 0x388;
constexpr uint16_t fmDataPort = 0x389;

// What sits at 388h: nothing (reads FFh), a working OPL2, or a board whose status register
// reads 00h whatever its timers do (its chip sounds, but detection cannot find it).
enum class FmCardKind { absent, opl2, statusReadsZero };

// Puts the card back to power-on state (chip reset, latch 0, timers stopped, flags clear)
// and plugs it in (`present`) or takes it out.  Registers it with the audio clock.
void resetFmCard(FmCardKind kind);
inline void resetFmCard(bool present) {
    resetFmCard(present ? FmCardKind::opl2 : FmCardKind::absent);
}
bool fmCardPresent();

// Port access.  Each takes the interrupt lock for itself; an address/data pair that must
// not be split is written with the lock held around both (see `oplWrite`).
void fmPortOut(uint16_t port, uint8_t value);
uint8_t fmPortIn(uint16_t port);

// Renders stereo frames from the chip (no timer interrupts; the audio clock calls this).
void renderFm(int16_t* stereo, size_t frames);

} // namespace qx

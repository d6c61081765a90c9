// SPDX-License-Identifier: MIT
// The module text format: a tracker-style text form of a RAD 1.0 module, and its two
// directions (source text to module bytes, module bytes to source text).
//
// The format, line by line (";" starts a comment anywhere outside a string):
//
//   signature "RAD module v1.0 "   16 bytes, must begin "RAD "; optional (this is the default)
//   speed 6                        initial ticks per line, 0..31
//   timer fast                     fast = 50 ticks a second, slow = the standard 18.2
//   description "text"             optional and repeatable: the lines are joined by 0Ah
//
//   instrument 01 "Name"           1..31; the name lives only in the text
//     bytes 21 31 8A 0D F2 F3 53 74 0A 00 01     the 11 register bytes in record order, hex
//   or, by field, every field optional (0 when left out):
//     modulator multiple 1 level 18 attack 15 decay 4 sustain 6 release 8 waveform 0
//     carrier   multiple 1 level 0 attack 15 decay 2 sustain 4 release 5 waveform 1 hold 1
//     feedback 5 connection fm     connection fm (0) or add (1)
//   operator fields: multiple 0..15, level 0..63 (attenuation, 0 loudest), attack, decay,
//   sustain, release 0..15, waveform 0..3, ksl 0..3, hold, ksr, vibrato, tremolo 0..1.
//
//   order 0 1 2 2 3 jump 1         pattern numbers 0..31 and jumps to an order position;
//                                  repeatable, the lines append
//
//   pattern 3                      0..31, followed by its rows
//   00 |C-4 01 - --|... .. . ..|--- -- A 05|...
//       row number 00..63, then up to nine cells separated by "|" (channels 0..8).
//
// A cell is empty (only dots and blanks, not stored) or an entry of up to four fields:
//   note        C-4, C#4 ... B-7 in keyboard octaves (C-4 is middle C, the C above B-3);
//               --- no note; OFF key off (OF1..OF7 with octave bits); $hh the raw note
//               bits 0-6 for the values that name no note
//   instrument  01..31, -- none
//   effect      1..F (hex digit), - none
//   parameter   decimal 0..255, needed with an effect, -- without one
// Trailing fields may be left out: "C-4 01" plays the note with instrument 1 and no effect.
//
// The format keeps RAD's own note layout hidden: the module stores C as note 12 of the
// octave below, so C-4 here is note 12 in octave 3.  Note 12 of octave 7 is C-8; C-0 does
// not exist.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qx::radtext {

// The signature written when the source gives none.
inline constexpr char defaultSignature[] = "RAD module v1.0 ";

// Compiles source text.  On success fills `module` and returns true; on failure returns
// false with `error` = "FILE:LINE:COLUMN: what is wrong" and leaves `module` empty.
bool compileModule(std::string_view source, std::string_view fileName, std::vector<uint8_t>& module,
                   std::string& error);

// Writes a module as source text.  Modules laid out canonically (the way compileModule lays
// them out) dump to text that compiles back to the same bytes; any other image is refused
// with false and `error` = "offset N: what is not canonical".
bool dumpModule(const std::vector<uint8_t>& module, std::string& text, std::string& error);

} // namespace qx::radtext

// SPDX-License-Identifier: MIT
// What a terminal can show, and the PC's colours in the forms it takes.
//
// The colour level comes from the terminal's description (terminfo's colour count and its
// RGB flag) and from the environment: COLORTERM=truecolor or 24bit announces 24-bit colour
// whatever terminfo says, and a non-empty NO_COLOR turns every colour escape off.  A
// terminal that cannot place the cursor (TERM unset, `dumb`, no `cup`) cannot show the
// screen at all.
#pragma once

#include <cstdint>
#include <string>

namespace qx {

enum class ColourLevel {
    none,       // no colour escapes: text, shading and cursor placement only
    ansi16,     // the 16 ANSI colours: 30-37 / 40-47, bright 90-97 / 100-107
    palette256, // xterm's 256 colours: 38;5;N / 48;5;N, from the 6x6x6 cube and grey ramp
    direct,     // 24-bit: 38;2;R;G;B / 48;2;R;G;B
};

// The ANSI colour number (0..15) of each VGA text colour: the VGA counts blue, green,
// cyan, red, magenta, brown, grey; ANSI red, green, yellow, blue, magenta, cyan, white.
constexpr uint8_t ansiOfVga[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

// The xterm colour (16..255) nearest to 0xRRGGBB among the 6x6x6 cube and the grey ramp.
uint8_t nearestXterm256(uint32_t rgb);
// The 0xRRGGBB of xterm colour 16..255.
uint32_t xterm256Rgb(int index);
// The ANSI number of the VGA text colour (given as 0xRRGGBB in `vgaColours`) nearest to
// `rgb`.
uint8_t nearestAnsi16(uint32_t rgb, const uint32_t* vgaColours);

// The level for a terminal whose terminfo gives `colours` (-1 when absent) and the RGB
// flag, given the values of COLORTERM and NO_COLOR (null when unset).
ColourLevel chooseColourLevel(int colours, bool rgbFlag, const char* colorTerm,
                              const char* noColor);

struct TerminalAbilities {
    bool cursorAddressing = false;
    ColourLevel colours = ColourLevel::none;
    std::string name; // TERM as found, for messages
};

// Reads the description of $TERM (for the terminal on `fd`) and the environment.  An
// unknown TERM is taken as an ANSI terminal of 16 colours (24-bit when COLORTERM says so).
TerminalAbilities probeTerminal(int fd);

} // namespace qx

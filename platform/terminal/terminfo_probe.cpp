// SPDX-License-Identifier: MIT
// The terminfo half of probeTerminal, apart because <term.h> defines macros with common
// names (columns, lines, ...).
#include "platform/terminal/terminal_colours.h"

#include <cstdint>
#include <cstdlib>

#include <curses.h>
#include <term.h>

namespace qx {

TerminalAbilities probeTerminal(int fd) {
    TerminalAbilities a;
    const char* term = std::getenv("TERM");
    a.name = term != nullptr ? term : "";
    const char* colorTerm = std::getenv("COLORTERM");
    const char* noColor = std::getenv("NO_COLOR");
    if (a.name.empty()) return a; // nothing is known, not even how to move the cursor

    int status = 0;
    if (setupterm(a.name.c_str(), fd, &status) != OK) {
        // A hard-copy terminal (1) cannot show a screen.  A name that is not in the
        // database (0, or -1 for no database) is taken as a terminal emulator of today,
        // whose escape sequences are ANSI's.
        a.cursorAddressing = status != 1 && a.name != "dumb";
        a.colours = chooseColourLevel(8, false, colorTerm, noColor);
        return a;
    }
    char cupName[] = "cup", coloursName[] = "colors", rgbName[] = "RGB";
    const char* cup = tigetstr(cupName);
    // Null when absent, (char*)-1 when the name is not a string capability.
    a.cursorAddressing = cup != nullptr && reinterpret_cast<intptr_t>(cup) != -1;
    const int colours = tigetnum(coloursName);
    const bool rgb = tigetflag(rgbName) > 0;
    a.colours = chooseColourLevel(colours, rgb, colorTerm, noColor);
    del_curterm(cur_term);
    cur_term = nullptr;
    return a;
}

} // namespace qx

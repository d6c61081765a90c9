// SPDX-License-Identifier: MIT
// qx-window-controls: the window's own keys from their table, for the build and the tests.
//
//   qx-window-controls man PAGE.scd   the man page's source with its line @WINDOW_KEYS@
//                                     replaced by the window's keys as scdoc entries
//   qx-window-controls list           one row a line: the label, a tab, the action's name
#include "platform/window/window_controls.h"

#include <cctype>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <string>
#include <sysexits.h>

namespace {

constexpr const char* marker = "@WINDOW_KEYS@";

// Text as scdoc reads it literally: its markup characters escaped.
std::string literal(const std::string& text) {
    std::string out;
    for (const char c : text) {
        if (c == '*' || c == '_' || c == '\\') out += '\\';
        out += c;
    }
    return out;
}

std::string manEntries() {
    std::string out = "In the window, these keys are never passed to the show:\n";
    for (const qx::WindowControlGroup& g : qx::windowControlGroups()) {
        out += "\n";
        for (size_t i = 0; i < g.labels.size(); ++i)
            out += (i > 0 ? ", *" : "*") + literal(g.labels[i]) + "*";
        std::string words = g.does;
        if (!words.empty()) words[0] = char(std::toupper(static_cast<unsigned char>(words[0])));
        words += ".";
        if (!g.more.empty()) words += " " + g.more;
        out += "\n\t" + literal(words) + "\n";
    }
    return out;
}

int man(const char* path) {
    std::ifstream in(path);
    if (!in) {
        std::fprintf(stderr, "qx-window-controls: cannot read %s\n", path);
        return 1;
    }
    std::string line;
    bool replaced = false;
    while (std::getline(in, line)) {
        if (line == marker) {
            std::cout << manEntries();
            replaced = true;
        } else {
            std::cout << line << '\n';
        }
    }
    if (!replaced) {
        std::fprintf(stderr, "qx-window-controls: %s has no line %s\n", path, marker);
        return 1;
    }
    return 0;
}

int list() {
    for (const qx::WindowControl& c : qx::windowControls())
        std::cout << c.label << '\t' << qx::windowActionName(c.action) << '\n';
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    const std::string mode = argc > 1 ? argv[1] : "";
    int code = EX_USAGE;
    if (mode == "man" && argc == 3) {
        code = man(argv[2]);
    } else if (mode == "list" && argc == 2) {
        code = list();
    } else {
        std::fprintf(stderr, "usage: qx-window-controls man PAGE.scd | list\n");
        return code;
    }
    std::cout.flush();
    if (!std::cout) {
        std::fprintf(stderr, "qx-window-controls: cannot write the output\n");
        return 1;
    }
    return code;
}

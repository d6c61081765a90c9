// SPDX-License-Identifier: MIT
// Help texts that fit an 80-column terminal: CLI11's layout with every description wrapped
// at word boundaries beside the option column.  Shared by the three programs.
#pragma once

#include <CLI/CLI.hpp>

#include <cstddef>
#include <memory>
#include <sstream>
#include <string>

namespace qx {

constexpr std::size_t helpWidth = 80;

// Breaks `text` into lines of at most `width` characters at blanks (a longer word stands on
// a line of its own); line breaks already in it are kept.
inline std::string wrapText(const std::string& text, std::size_t width) {
    std::string out, word;
    std::size_t column = 0;
    auto flushWord = [&] {
        if (word.empty()) return;
        if (column > 0 && column + 1 + word.size() > width) {
            out += '\n';
            column = 0;
        } else if (column > 0) {
            out += ' ';
            ++column;
        }
        out += word;
        column += word.size();
        word.clear();
    };
    for (const char c : text) {
        if (c == ' ') {
            flushWord();
        } else if (c == '\n') {
            flushWord();
            out += '\n';
            column = 0;
        } else {
            word += c;
        }
    }
    flushWord();
    return out;
}

class WrappingFormatter : public CLI::Formatter {
public:
    std::string make_option_desc(const CLI::Option* option) const override {
        return wrapText(CLI::Formatter::make_option_desc(option), descriptionWidth());
    }
    std::string make_subcommand(const CLI::App* sub) const override {
        std::stringstream out;
        CLI::detail::format_help(out, sub->get_display_name(true),
                                 wrapText(sub->get_description(), descriptionWidth()),
                                 get_column_width());
        return out.str();
    }

private:
    std::size_t descriptionWidth() const { return helpWidth - get_column_width(); }
};

// Gives `app` (and the subcommands added after) the wrapping layout, with options in a
// column `column` wide.
inline void useWrappingHelp(CLI::App& app, std::size_t column) {
    auto formatter = std::make_shared<WrappingFormatter>();
    formatter->column_width(column);
    app.formatter(formatter);
}

} // namespace qx

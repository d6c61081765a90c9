// SPDX-License-Identifier: MIT
#include "platform/main/settings.h"

#include <ini.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace qx {

namespace {

namespace fs = std::filesystem;

// Reads settings text into a Settings and writes the window's placement back into the same file.
// Loading runs from loadSettings through parseSettings to the INI reader, which takes its lines
// from readLine and hands keys to onValue. Both callbacks get the same Parse, so a warning from
// onValue carries the line number readLine counted last. A bad value only adds a warning, which
// leaves overlay and the caller's defaults to decide. Saving goes around the INI reader:
// savePlacement reads the file, withPlacement edits its lines, and a rename puts the result in
// place.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())) != 0)
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())) != 0)
        s.remove_suffix(1);
    return s;
}

std::string lower(std::string_view s) {
    std::string out(s);
    // tolower is undefined for negative values other than EOF, so a char above 127 has to become
    // unsigned first.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// None means the word is not a truth value, which onValue turns into a warning; it is not the same
// as false.
std::optional<bool> parseBool(std::string_view v) {
    const std::string s = lower(v);
    if (s == "true" || s == "yes" || s == "on" || s == "1") return true;
    if (s == "false" || s == "no" || s == "off" || s == "0") return false;
    return std::nullopt;
}

// The whole text must be the number: "80" passes, while "80%" fails because `end` stops at the
// percent sign. A number too big for int fails through `ec`.
std::optional<int> parseInt(std::string_view v, int low, int high) {
    int n = 0;
    // from_chars does not accept a leading plus, so "+5" is read as "5".
    if (!v.empty() && v.front() == '+') v.remove_prefix(1);
    const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
    if (ec != std::errc() || end != v.data() + v.size() || n < low || n > high) return std::nullopt;
    return n;
}

// "~/..." is the home folder, as a shell would read it.
std::string expandHome(std::string_view v) {
    const char* home = std::getenv("HOME");
    // Only a bare "~" or "~/" is replaced: with HOME=/home/u, "~/Videos" becomes "/home/u/Videos",
    // while "~name/x" stays as written.
    if ((v == "~" || v.starts_with("~/")) && home != nullptr && *home != '\0')
        return std::string(home) + std::string(v.substr(1));
    return std::string(v);
}

// The longest line the INI reader takes; a longer one is refused as a whole.
constexpr size_t maxLineLength = 190;

// State shared by readLine and onValue during one parse. `text` is a view, so the string behind it
// must outlive the parse, and `warnings` must be set before warn is called.
struct Parse {
    std::string_view text;
    size_t pos = 0;
    int line = 0; // the number of the line the reader handed over last
    std::string name;
    std::vector<std::string>* warnings = nullptr;
    Settings settings;
    // Kept apart until the parse ends, because a placement counts only when all four are there.
    std::optional<int> px, py, pw, ph;
    // Line of the first accepted placement key, 0 while there is none; the warning about an
    // incomplete placement points here.
    int placementLine = 0;

    void warn(int at, const std::string& what) {
        warnings->push_back(name + ":" + std::to_string(at) + ": " + what);
    }
};

// Hands inih one line at a time, counting them, without leading blanks (so that no line
// ever continues the one before) and after checking that it has the shape of a line of the
// file; a line of any other shape is warned about and handed over as a blank.
char* readLine(char* str, int num, void* stream) {
    auto& p = *static_cast<Parse*>(stream);
    // `pos` ends one past the size when the last line has no newline, hence >= and not ==.
    if (p.pos >= p.text.size()) return nullptr;
    size_t end = p.text.find('\n', p.pos);
    if (end == std::string_view::npos) end = p.text.size();
    std::string_view line = trim(p.text.substr(p.pos, end - p.pos));
    p.pos = end + 1;
    ++p.line;
    // Four shapes pass: blank, comment, a section with its closing bracket, and a key with = or :.
    // A line such as "[a = 1" fails, since an opening bracket rules out the key shape.
    const bool fine = line.empty() || line.front() == ';' || line.front() == '#' ||
                      (line.front() == '[' && line.find(']') != std::string_view::npos) ||
                      (line.front() != '[' && line.find_first_of("=:") != std::string_view::npos);
    // The 2 leaves room for the newline and the terminating zero in the reader's buffer of `num`
    // bytes.
    if (line.size() > maxLineLength || line.size() + 2 > size_t(num)) {
        p.warn(p.line, "the line is longer than " + std::to_string(maxLineLength) +
                           " characters; it is skipped");
        line = {};
    } else if (!fine) {
        std::string what(1, '"');
        what += line;
        what += "\" is neither [SECTION] nor KEY = VALUE; it is skipped";
        p.warn(p.line, what);
        line = {};
    }
    // A refused line is an empty view with a null pointer, which memcpy must not be given even for
    // zero bytes.
    if (!line.empty()) std::memcpy(str, line.data(), line.size());
    str[line.size()] = '\n';
    str[line.size() + 1] = '\0';
    return str;
}

// Called by inih for each key. Section and key are compared in lower case, and the last good value
// of a repeated key wins.
int onValue(void* user, const char* sectionText, const char* nameText, const char* valueText) {
    auto& p = *static_cast<Parse*>(user);
    const std::string section = lower(sectionText), key = lower(nameText);
    const std::string_view value = valueText;
    Settings& s = p.settings;
    auto bad = [&](const std::string& expected) {
        p.warn(p.line, key + " = \"" + std::string(value) + "\" is not " + expected +
                           "; the default is used");
    };
    auto boolean = [&](std::optional<bool>& out) {
        if (auto b = parseBool(value)) out = b;
        else bad("true or false");
    };
    auto folder = [&](std::optional<std::string>& out) {
        if (!value.empty()) out = expandHome(value);
        else bad("a folder");
    };
    auto coordinate = [&](std::optional<int>& out, int low, int high) {
        if (auto n = parseInt(value, low, high)) {
            out = n;
            // Only the first accepted coordinate sets the line, so later ones do not move the
            // warning.
            if (p.placementLine == 0) p.placementLine = p.line;
        } else {
            bad("a whole number from " + std::to_string(low) + " to " + std::to_string(high));
        }
    };
    // Both section and key must match, so "mute" under [show] ends up as an unknown setting.
    if (section == "window" && key == "fullscreen") boolean(s.fullscreen);
    else if (section == "window" && key == "mute") boolean(s.mute);
    else if (section == "window" && key == "volume") {
        if (auto n = parseInt(value, 0, 100)) s.volume = n;
        else bad("a whole number from 0 to 100");
    } else if (section == "window" && key == "scale") {
        const std::string v = lower(value);
        if (v == "sharp" || v == "pixel" || v == "crt") s.scale = v;
        else bad("sharp, pixel or crt");
    } else if (section == "window" && key == "record-dir") folder(s.recordDir);
    else if (section == "window" && key == "x") coordinate(p.px, -100000, 100000);
    else if (section == "window" && key == "y") coordinate(p.py, -100000, 100000);
    else if (section == "window" && key == "width") coordinate(p.pw, 1, 100000);
    else if (section == "window" && key == "height") coordinate(p.ph, 1, 100000);
    else if (section == "show" && key == "data-dir") folder(s.dataDir);
    else {
        p.warn(p.line, "unknown setting \"" + key + "\"" +
                           (section.empty() ? " outside a section" : " in [" + section + "]") +
                           "; it is ignored");
    }
    // inih takes 0 as an error, so even a bad value or unknown key returns 1.
    return 1;
}

} // namespace

// The tests ask whether a value is present, not whether it is true: `--mute=false` on the command
// line still wins over "mute = true" in the file.
Settings overlay(const Settings& over, const Settings& under) {
    Settings s = under;
    if (over.fullscreen) s.fullscreen = over.fullscreen;
    if (over.volume) s.volume = over.volume;
    if (over.mute) s.mute = over.mute;
    if (over.scale) s.scale = over.scale;
    if (over.recordDir) s.recordDir = over.recordDir;
    if (over.dataDir) s.dataDir = over.dataDir;
    if (over.placement) s.placement = over.placement;
    return s;
}

std::string defaultSettingsPath() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    if (config != nullptr && config[0] == '/')
        return (fs::path(config) / "qx-ends" / "qx-ends.conf").string();
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] != '\0')
        return (fs::path(home) / ".config" / "qx-ends" / "qx-ends.conf").string();
    // With an empty path loadSettings returns no settings, and the window is given no callback to
    // save its placement.
    return {};
}

Settings parseSettings(const std::string& text, const std::string& name,
                       std::vector<std::string>& warnings) {
    Parse p;
    p.text = text;
    p.name = name;
    p.warnings = &warnings;
    ini_parse_stream(&readLine, &p, &onValue, &p);
    // Counts accepted values, so three good coordinates and one out of range give 3 and a warning
    // instead of a placement.
    const int given = int(p.px.has_value()) + int(p.py.has_value()) + int(p.pw.has_value()) +
                      int(p.ph.has_value());
    if (given == 4) {
        p.settings.placement = Rect{*p.px, *p.py, *p.pw, *p.ph};
    } else if (given > 0) {
        p.warn(p.placementLine,
               "x, y, width and height go together and not all four are given; the window "
               "opens centred");
    }
    return p.settings;
}

Settings loadSettings(const std::string& path, std::vector<std::string>& warnings) {
    std::error_code ec;
    if (path.empty() || !fs::exists(path, ec)) return {};
    // Opening a folder or a pipe as settings would fail or could block, so anything but a regular
    // file is refused first.
    if (!fs::is_regular_file(path, ec)) {
        warnings.push_back(path + ": not a regular file; the defaults are used");
        return {};
    }
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    // An empty file sets the fail bit on `text`, not on `in`, so it passes the check below and
    // parses as no settings.
    text << in.rdbuf();
    if (!in.good() && !in.eof()) {
        warnings.push_back(path + ": cannot be read (" + std::strerror(errno) +
                           "); the defaults are used");
        return {};
    }
    return parseSettings(text.str(), path, warnings);
}

std::string withPlacement(const std::string& text, const Rect& placement) {
    const std::pair<const char*, int> values[] = {
        {"x", placement.x}, {"y", placement.y}, {"width", placement.w}, {"height", placement.h}};
    std::vector<std::string> lines;
    // Lines are cut at newlines and joined again with one after each, so a last line without a
    // newline gains one.
    for (size_t a = 0; a < text.size();) {
        size_t b = text.find('\n', a);
        if (b == std::string::npos) b = text.size();
        lines.emplace_back(text.substr(a, b - a));
        a = b + 1;
    }
    bool set[4] = {};
    auto entry = [&](int i) {
        return std::string(values[i].first) + " = " + std::to_string(values[i].second);
    };
    bool inWindow = false, sawWindow = false;
    size_t windowEnd = 0; // where missing keys go: after the window section's last setting
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string_view t = trim(lines[i]);
        if (t.starts_with('[')) {
            const size_t close = t.find(']');
            // For "[ Window ]" the bracket closes at 9, so 8 characters from index 1 are taken,
            // then trimmed and lowered to "window".
            const std::string section =
                lower(trim(t.substr(1, close == std::string_view::npos ? 0 : close - 1)));
            inWindow = section == "window" && !sawWindow;
            if (inWindow) {
                sawWindow = true;
                // Starting right after the header lets an empty section take the keys directly
                // below it.
                windowEnd = i + 1;
            }
            continue;
        }
        if (!inWindow) continue;
        // Blank lines and comments do not move the mark. With "[window]", "volume = 50", a blank
        // line and "[show]", it stays at 2, so new keys land before the blank line.
        if (!t.empty() && t.front() != ';' && t.front() != '#') windowEnd = i + 1;
        const size_t eq = t.find_first_of("=:");
        if (eq == std::string_view::npos) continue;
        const std::string key = lower(trim(t.substr(0, eq)));
        for (int k = 0; k < 4; ++k) {
            if (key != values[k].first) continue;
            // Splitting at the newline leaves the carriage return of a CRLF file on the line; it
            // is put back to keep the line ending.
            const bool cr = !lines[i].empty() && lines[i].back() == '\r';
            lines[i] = entry(k) + (cr ? "\r" : "");
            set[k] = true;
        }
    }
    std::vector<std::string> missing;
    for (int k = 0; k < 4; ++k)
        if (!set[k]) missing.push_back(entry(k));
    if (!sawWindow) {
        // Sets the new section off with a blank line, unless the text is empty or already ends in
        // one.
        if (!lines.empty() && !trim(lines.back()).empty()) lines.emplace_back();
        lines.emplace_back("[window]");
        windowEnd = lines.size();
    }
    lines.insert(lines.begin() + std::ptrdiff_t(windowEnd), missing.begin(), missing.end());
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

bool savePlacement(const std::string& path, const Rect& placement, std::string& error) {
    std::error_code ec;
    fs::path target(path);
    // Through a symbolic link to the file it names, so that the link stays.
    if (fs::is_symlink(target, ec)) target = fs::canonical(target, ec);
    std::string text;
    struct stat st {};
    const bool exists = ::stat(target.c_str(), &st) == 0;
    if (exists) {
        std::ifstream in(target, std::ios::binary);
        std::ostringstream s;
        s << in.rdbuf();
        // Saving must stop here: going on with empty text would replace the user's other settings
        // with the placement alone.
        if (!in) {
            error = path + ": cannot be read to keep its settings (" + std::strerror(errno) + ")";
            return false;
        }
        text = s.str();
    } else if (target.has_parent_path()) {
        // A failure here is not reported by itself; fopen below then fails and gives the message.
        fs::create_directories(target.parent_path(), ec);
    }
    const std::string updated = withPlacement(text, placement);
    // An unchanged placement leaves the file untouched.
    if (exists && updated == text) return true;
    // The temporary file sits beside the target because rename cannot cross file systems; the
    // process number keeps two running programs from sharing one.
    const std::string temp = target.string() + ".tmp" + std::to_string(::getpid());
    std::FILE* f = std::fopen(temp.c_str(), "wb");
    if (f == nullptr) {
        error = path + ": cannot write (" + std::strerror(errno) + ")";
        return false;
    }
    bool ok = std::fwrite(updated.data(), 1, updated.size(), f) == updated.size();
    // The call stands before `&& ok` so that it runs even after an earlier failure; for fclose
    // below this also releases the file.
    ok = std::fflush(f) == 0 && ok;
    // The rename brings the temporary file's mode with it, so the old permission bits are copied
    // over first.
    if (exists) ok = ::fchmod(::fileno(f), st.st_mode & 07777) == 0 && ok;
    // Taken before fclose, which may change errno.
    const int writeErrno = errno;
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        error =
            path + ": cannot write (" + std::strerror(writeErrno != 0 ? writeErrno : errno) + ")";
        std::remove(temp.c_str());
        return false;
    }
    // The rename swaps the file in one step, so a reader finds either the old text or the new, not
    // half of one.
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        error = path + ": cannot replace (" + std::strerror(errno) + ")";
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

} // namespace qx

// SPDX-License-Identifier: MIT
#include "platform/programs/data_search.h"

#include "machine/file_names.h"
#include "machine/machine.h"

#include <cstdio>
#include <system_error>

#ifndef QX_INSTALLED_DATA_DIR
// Picks the folder the show reads its data files from and hands it to the machine layer.
// useDataPlace runs the steps in order: processDataPlaces gathers the candidates, chooseDataPlace
// looks for the files in them, and missingPictureNotice words the warning. A given folder ends the
// search at once, with or without files in it. A missing picture is only announced here; it does
// not stop the program. Both macros are defaults that the build may define differently.
#define QX_INSTALLED_DATA_DIR "/usr/local/share/qx-ends"
#endif
#ifndef QX_DATA_DIR_FROM_BIN
// Joined to the program's own folder: a program in /usr/bin leads to /usr/share/qx-ends.
#define QX_DATA_DIR_FROM_BIN "../share/qx-ends"
#endif

namespace qx {

namespace fs = std::filesystem;

namespace {

constexpr const char* pictureName = "qx-ends.dat";
constexpr const char* songName = "qx-ends.snd";

bool holdsPicture(const fs::path& dir) { return !findFileAnyCase(dir, pictureName).empty(); }

// Either file is enough, so a folder with only the song ends the search, and the notice about the
// picture still appears.
bool holdsData(const fs::path& dir) {
    return holdsPicture(dir) || !findFileAnyCase(dir, songName).empty();
}

// One spelling per folder, so that the same folder reached two ways is searched (and
// listed) once.
fs::path normalFolder(const fs::path& dir) {
    std::error_code ec;
    // weakly_canonical also takes paths whose last parts do not exist, so missing folders can be
    // compared and listed too.
    fs::path p = fs::weakly_canonical(dir, ec);
    if (ec || p.empty()) p = dir.lexically_normal();
    return p;
}

} // namespace

DataPlaces processDataPlaces(const std::optional<std::string>& given) {
    DataPlaces places;
    if (given && !given->empty()) places.given = fs::path(*given); // empty: not given
    std::error_code ec;
    places.current = fs::current_path(ec);
    if (ec) places.current = ".";
    // Where this link cannot be read, `besideProgram` stays empty and chooseDataPlace passes over
    // it.
    const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (!ec && exe.has_parent_path()) {
        places.besideProgram = exe.parent_path();
        places.installed.push_back(places.besideProgram / QX_DATA_DIR_FROM_BIN);
    }
    places.installed.emplace_back(QX_INSTALLED_DATA_DIR);
    return places;
}

DataChoice chooseDataPlace(const DataPlaces& places) {
    DataChoice choice;
    if (places.given) {
        // Kept as the user spelled it, without normalFolder, so the notice shows the same path.
        choice.directory = *places.given;
        choice.searched.push_back(*places.given);
        choice.hasPicture = holdsPicture(*places.given);
        choice.given = true;
        return choice;
    }
    std::vector<fs::path> order{places.current, places.besideProgram};
    order.insert(order.end(), places.installed.begin(), places.installed.end());
    for (const fs::path& place : order) {
        if (place.empty()) continue;
        const fs::path folder = normalFolder(place);
        // Started from the program's own folder, the first two candidates are the same and only
        // one is searched.
        bool seen = false;
        for (const fs::path& s : choice.searched) seen = seen || s == folder;
        if (seen) continue;
        choice.searched.push_back(folder);
        if (holdsData(folder)) {
            choice.directory = folder;
            choice.hasPicture = holdsPicture(folder);
            return choice;
        }
    }
    // Nothing anywhere: run in the current directory, as the PC would, and fail there.
    choice.directory = normalFolder(places.current);
    choice.hasPicture = false;
    return choice;
}

std::string missingPictureNotice(const std::string& program, const DataChoice& choice) {
    if (choice.hasPicture) return {};
    std::string line = program + ": qx-ends.dat not found (searched ";
    for (size_t i = 0; i < choice.searched.size(); ++i) {
        if (i > 0) line += ", ";
        line += choice.searched[i].string();
    }
    line += "); the show will stop with runtime error 002 after the adventure";
    // The hint is left out when a folder was already given.
    if (!choice.given) line += "; --data-dir DIR names the folder";
    return line;
}

DataChoice useDataPlace(const std::string& program, const std::optional<std::string>& given) {
    const DataPlaces places = processDataPlaces(given);
    DataChoice choice = chooseDataPlace(places);
    const std::string notice = missingPictureNotice(program, choice);
    if (!notice.empty()) std::fprintf(stderr, "%s\n", notice.c_str());
    // Without a given folder, `directory` has been through normalFolder, so the current directory
    // must go through it too or the two spellings might differ.
    const bool current = !choice.given && choice.directory == normalFolder(places.current);
    setDataDirectory(current ? std::string() : choice.directory.string());
    return choice;
}

} // namespace qx

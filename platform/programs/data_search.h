// SPDX-License-Identifier: MIT
// Where the show's two data files are read from.  The show opens them under bare names, so
// a copy run from any folder (an installed one, or one started from a file manager) must
// first be pointed at the folder that holds them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace qx {

// The candidate folders, in the order they are tried.
struct DataPlaces {
    std::optional<std::filesystem::path> given;   // --data-dir: when set, the only place
    std::filesystem::path current;                // the current directory
    std::filesystem::path besideProgram;          // the folder of the running executable
    std::vector<std::filesystem::path> installed; // share/qx-ends of this copy's prefix
};

struct DataChoice {
    std::filesystem::path directory;             // the folder the show reads from
    std::vector<std::filesystem::path> searched; // every place looked at, in order
    bool hasPicture = false;                     // qx-ends.dat is in `directory`
    bool given = false;                          // `directory` came from --data-dir
};

// The places of this process: the current directory, the folder of /proc/self/exe, then
// <that folder>/../share/qx-ends (a prefix moved after installing) and the data folder
// compiled in at configure time.
DataPlaces processDataPlaces(const std::optional<std::string>& given);

// The given folder when there is one; otherwise the first place that holds either data file
// (in any letter case), and the current directory when none does.  Places that are the
// same folder are looked at once.
DataChoice chooseDataPlace(const DataPlaces& places);

// The one line (no newline) that tells why the show will end with error 002: the picture
// is not in the chosen folder.  Names the places searched.  Empty when the picture is there.
std::string missingPictureNotice(const std::string& program, const DataChoice& choice);

// The whole step as a program takes it before the show starts: search the places of this
// process, write the notice (if any) on standard error, and point the machine's file
// opens at the folder chosen (left relative when it is the current directory, so a run
// with the files at hand opens them exactly as before).
DataChoice useDataPlace(const std::string& program, const std::optional<std::string>& given);

} // namespace qx

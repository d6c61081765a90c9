// SPDX-License-Identifier: MIT
// The choice of the data folder: which place wins, letter case, and the notice that names
// the places searched when the picture is missing.
#include "platform/programs/data_search.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace qx {
namespace {

namespace fs = std::filesystem;

// Each test gets its own temporary tree with four candidate folders, so an installed copy of the
// program cannot affect the result. A test creates files with put(), hands places() to
// chooseDataPlace() and compares the answer with at().
class DataSearch : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::temp_directory_path() / "qx-data-search-XXXXXX").string();
        // mkdtemp replaces the X's inside the string's own buffer, so root_ can only be read from
        // pattern after this call.
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        root_ = pattern;
        // An installed tree: <prefix>/bin holds the program, <prefix>/share/qx-ends the data.
        for (const char* d : {"cwd", "prefix/bin", "prefix/share/qx-ends", "system"})
            fs::create_directories(root_ / d);
    }
    void TearDown() override { fs::remove_all(root_); }

    void put(const std::string& file) { std::ofstream(root_ / file) << "x"; }
    // Expected paths are canonical because the places searched come back that way: dot parts and
    // links are resolved before comparison.
    fs::path at(const std::string& dir) const { return fs::weakly_canonical(root_ / dir); }

    // Leaves `given` unset, which is what makes the search walk through the other places in order.
    DataPlaces places() const {
        DataPlaces p;
        p.current = root_ / "cwd";
        p.besideProgram = root_ / "prefix/bin";
        // The first installed place keeps its "..", so it must be reduced to prefix/share/qx-ends
        // to match the expected path.
        p.installed = {root_ / "prefix/bin/../share/qx-ends", root_ / "system"};
        return p;
    }

    fs::path root_;
};

TEST_F(DataSearch, FirstPlaceHoldingEitherFileWinsInAnyLetterCase) {
    struct Case {
        const char* name;
        std::vector<std::string> files;
        const char* chosen;
        bool picture;
    };
    // Each row gives the files to create, the folder that must win and whether the picture is in
    // it. In the song-only row, cwd wins with just the .snd although prefix/bin holds the .dat, so
    // hasPicture is false: a later folder does not fill the gap.
    const std::vector<Case> cases = {
        {"both in the current folder", {"cwd/qx-ends.dat", "cwd/qx-ends.snd"}, "cwd", true},
        {"capitals, as the warning writes them", {"cwd/QX-ENDS.DAT"}, "cwd", true},
        {"only the song: still this folder",
         {"cwd/Qx-Ends.Snd", "prefix/bin/qx-ends.dat"},
         "cwd",
         false},
        {"beside the program",
         {"prefix/bin/qx-ends.dat", "system/qx-ends.dat"},
         "prefix/bin",
         true},
        {"share/qx-ends of the program's prefix",
         {"prefix/share/qx-ends/qx-ends.dat", "system/qx-ends.dat"},
         "prefix/share/qx-ends",
         true},
        {"the configured data folder", {"system/qx-ends.snd"}, "system", false},
        {"nowhere: the current folder", {}, "cwd", false},
        {"a look-alike name does not count",
         {"cwd/qx-ends.dat.bak", "system/qx-ends.dat"},
         "system",
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture has already built one tree before the body runs. Without a new one per case,
        // the first row's files in cwd would win the later rows too.
        TearDown();
        SetUp();
        for (const std::string& f : c.files) put(f);
        const DataChoice choice = chooseDataPlace(places());
        EXPECT_EQ(choice.directory, at(c.chosen));
        EXPECT_EQ(choice.hasPicture, c.picture);
        // The notice is empty exactly when the picture was found, even if the song is missing.
        EXPECT_EQ(missingPictureNotice("qx-ends", choice).empty(), c.picture);
    }
}

TEST_F(DataSearch, NoticeNamesEveryPlaceOnceInOrder) {
    DataPlaces p = places();
    p.installed.push_back(root_ / "cwd/."); // the same folder spelt another way
    const DataChoice choice = chooseDataPlace(p);
    const std::vector<fs::path> expected = {at("cwd"), at("prefix/bin"), at("prefix/share/qx-ends"),
                                            at("system")};
    // Five places go in and four come out: "cwd/." reduces to cwd, which keeps its first position.
    EXPECT_EQ(choice.searched, expected);

    const std::string notice = missingPictureNotice("qx-capture", choice);
    EXPECT_EQ(notice.find("qx-capture: qx-ends.dat not found"), 0u) << notice;
    size_t from = 0;
    for (const fs::path& place : expected) {
        // Searching from the end of the previous match proves the order as well as the presence of
        // each place.
        const size_t found = notice.find(place.string(), from);
        ASSERT_NE(found, std::string::npos) << place << " missing or out of order in " << notice;
        from = found + place.string().size();
    }
    EXPECT_NE(notice.find("error 002"), std::string::npos) << notice;
    EXPECT_EQ(notice.find('\n'), std::string::npos);
}

TEST_F(DataSearch, GivenFolderIsTheOnlyPlace) {
    put("cwd/qx-ends.dat");
    put("system/qx-ends.snd");
    DataPlaces p = places();
    p.given = root_ / "system";
    // The picture in cwd must be ignored here: a given folder replaces the whole search, even when
    // it holds only the song.
    const DataChoice choice = chooseDataPlace(p);
    EXPECT_EQ(choice.directory, root_ / "system");
    EXPECT_FALSE(choice.hasPicture);
    EXPECT_EQ(choice.searched, std::vector<fs::path>{root_ / "system"});
    const std::string notice = missingPictureNotice("qx-ends", choice);
    EXPECT_NE(notice.find((root_ / "system").string()), std::string::npos) << notice;
    EXPECT_EQ(notice.find((root_ / "cwd").string()), std::string::npos) << notice;
}

TEST(DataSearchProcess, ProcessPlacesStartAtTheWorkingFolderAndTheProgram) {
    const DataPlaces p = processDataPlaces(std::nullopt);
    EXPECT_EQ(p.current, fs::current_path());
    // The running program is the test binary, which is built in the tests folder next to
    // QX_BIN_DIR.
    EXPECT_EQ(p.besideProgram, fs::path(QX_BIN_DIR).parent_path() / "tests");
    // Stops the test before the indexing below if an entry is missing.
    ASSERT_EQ(p.installed.size(), 2u);
    // The prefix of this copy, found from the program's folder, comes first.
    EXPECT_EQ(p.installed[0].string().rfind(p.besideProgram.string(), 0), 0u) << p.installed[0];
    EXPECT_EQ(p.installed[0].filename(), "qx-ends");
    EXPECT_TRUE(p.installed[1].is_absolute());
    EXPECT_EQ(processDataPlaces(std::string("d")).given, fs::path("d"));
    EXPECT_FALSE(processDataPlaces(std::string()).given); // an empty setting means none
}

} // namespace
} // namespace qx

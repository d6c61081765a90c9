// SPDX-License-Identifier: MIT
// The numbering of the files written from the window: the first free qx-ends-NNN.EXT.
#include "platform/record/file_names.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace qx {
namespace {

namespace fs = std::filesystem;

class FileNames : public testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("qx-file-names-" + std::to_string(::getpid()));
        fs::remove_all(dir_);
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    void take(const std::string& name) { std::ofstream(dir_ / name) << "x"; }
    std::string next(const std::string& extension) {
        return nextFreeFileName(dir_.string(), extension);
    }
    std::string in(const std::string& name) { return (dir_ / name).string(); }
    fs::path dir_;
};

TEST_F(FileNames, TheFirstFreeNumberFromOneForThatExtension) {
    EXPECT_EQ(next("png"), in("qx-ends-001.png"));
    take("qx-ends-001.png");
    take("qx-ends-002.png");
    take("qx-ends-004.png"); // a gap is filled first
    take("qx-ends-003.mp4"); // another extension takes only its own name
    take("qx-ends-000.png"); // not a number of the sequence
    EXPECT_EQ(next("png"), in("qx-ends-003.png"));
    EXPECT_EQ(next("mp4"), in("qx-ends-001.mp4"));
    fs::create_directory(dir_ / "qx-ends-001.wav"); // a folder of that name is taken too
    fs::create_symlink(dir_ / "nowhere", dir_ / "qx-ends-002.wav"); // and a dangling link
    EXPECT_EQ(next("wav"), in("qx-ends-003.wav"));
}

TEST_F(FileNames, PastNineHundredAndNinetyNineTheNumberGrows) {
    for (int n = 1; n <= 999; ++n) {
        char name[32];
        std::snprintf(name, sizeof name, "qx-ends-%03d.wav", n);
        take(name);
    }
    EXPECT_EQ(next("wav"), in("qx-ends-1000.wav"));
}

TEST_F(FileNames, TheCurrentFolderGivesABareName) {
    const fs::path before = fs::current_path();
    fs::current_path(dir_);
    take("qx-ends-001.png");
    EXPECT_EQ(nextFreeFileName("", "png"), "qx-ends-002.png");
    fs::current_path(before);
}

TEST_F(FileNames, AFolderThatCannotBeLookedIntoGivesNoName) {
    if (::geteuid() == 0) GTEST_SKIP() << "root looks into every folder";
    fs::permissions(dir_, fs::perms::owner_write | fs::perms::owner_read);
    EXPECT_EQ(next("png"), "");
    fs::permissions(dir_, fs::perms::owner_all);
}

} // namespace
} // namespace qx

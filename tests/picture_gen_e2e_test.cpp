// SPDX-License-Identifier: MIT
// The picture generator's outputs when they cannot be written: every one ends the program
// with one line naming the file and why, exit 1, nothing leaked (the sanitizer build's leak
// check would add its report and its own exit code) and nothing partial left behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class PictureGen : public ::testing::Test {
protected:
    void SetUp() override {
        dir = std::filesystem::temp_directory_path() /
              ("qx-picture-gen-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "folder");
        std::ofstream(dir / "plain-file") << "x";
    }
    void TearDown() override { std::filesystem::remove_all(dir); }

    // Runs the generator with `args` in the scratch folder (after `prefix`, shell words run
    // first in the same shell); returns the exit code, stderr in `err`.
    int run(const std::string& args, std::string& err, const std::string& prefix = "") {
        const std::string cmd = "cd '" + dir.string() + "' && " + prefix + " '" +
                                std::string(QX_BIN_DIR) + "/qx-picture-gen' " + args +
                                " > /dev/null 2> stderr.txt < /dev/null";
        const int status = std::system(("bash -c \"" + cmd + "\"").c_str());
        std::ifstream f(dir / "stderr.txt");
        std::ostringstream s;
        s << f.rdbuf();
        err = s.str();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    std::filesystem::path dir;
};

TEST_F(PictureGen, EveryOutputThatCannotBeWrittenIsOneLineAndExit1) {
    struct Case {
        const char* args;
        const char* named; // the file the message must name
    };
    for (const Case& c : {
             Case{"--dat /dev/full", "/dev/full"},
             Case{"--dat ok.dat --png /dev/full", "/dev/full"}, // libpng's error path
             Case{"--dat ok.dat --plain /dev/full", "/dev/full"},
             Case{"--dat ok.dat --final-window /dev/full", "/dev/full"},
             Case{"--dat ok.dat --final-dac /dev/full", "/dev/full"},
             Case{"--dat ok.dat --png folder", "folder"},
             Case{"--dat ok.dat --png plain-file/x.png", "plain-file/x.png"},
             Case{"--dat ok.dat --views /dev/full", "/dev/full"},
             Case{"--dat ok.dat --views plain-file/views", "plain-file/views"},
         }) {
        SCOPED_TRACE(c.args);
        std::string err;
        EXPECT_EQ(run(c.args, err), 1);
        EXPECT_EQ(err.rfind("qx-picture-gen: cannot ", 0), 0u) << err;
        EXPECT_NE(err.find(c.named), std::string::npos) << err;
        EXPECT_EQ(err.find('\n'), err.size() - 1) << "one line: " << err;
    }
    std::string err;
    ASSERT_EQ(run("--dat ok.dat --png ok.png --views views", err), 0) << err;
    EXPECT_EQ(std::filesystem::file_size(dir / "ok.dat"), 64000u);
    EXPECT_TRUE(std::filesystem::exists(dir / "views/7-final.png"));
}

// A write that fails part-way (the file size limit: EFBIG) leaves no partial file.
TEST_F(PictureGen, PartialOutputIsRemoved) {
    std::string err;
    EXPECT_EQ(run("--dat big.dat", err, "ulimit -f 8; trap '' XFSZ;"), 1);
    EXPECT_NE(err.find("cannot write big.dat"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(dir / "big.dat"));
    EXPECT_EQ(run("--dat /dev/null --png big.png", err, "ulimit -f 8; trap '' XFSZ;"), 1);
    EXPECT_NE(err.find("cannot write big.png"), std::string::npos) << err;
    EXPECT_FALSE(std::filesystem::exists(dir / "big.png"));
    EXPECT_TRUE(std::filesystem::exists("/dev/full")) << "a device is never removed";
}

} // namespace

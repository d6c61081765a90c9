// SPDX-License-Identifier: MIT
// The three programs' command lines as a user meets them: --help and --version, usage errors
// that name the argument (exit 64), the numbers' ranges at their edges, the backend that
// cannot run, and the settings file under the command line.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace qx {
namespace {

namespace fs = std::filesystem;

struct Result {
    int code = -1;
    std::string out, err;
};

// Runs a program of the build in a scratch folder, with no display, no terminal (standard
// input /dev/null, the outputs into files) and the settings folder inside the scratch one.
class Programs : public ::testing::Test {
protected:
    fs::path dir;

    void SetUp() override {
        static int counter = 0;
        dir = fs::temp_directory_path() /
              ("qx-cli-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        fs::remove_all(dir);
        fs::create_directories(dir / "config" / "qx-ends");
    }
    void TearDown() override { fs::remove_all(dir); }

    std::string read(const fs::path& p) const {
        std::ifstream f(p, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
    void write(const fs::path& p, const std::string& text) const {
        std::ofstream(p, std::ios::binary) << text;
    }
    fs::path settingsFile() const { return dir / "config" / "qx-ends" / "qx-ends.conf"; }

    // `shell` runs inside the scratch folder; the program is named by its own name.
    Result shell(const std::string& command) const {
        const std::string cmd = "cd '" + dir.string() +
                                "' && env -u DISPLAY -u WAYLAND_DISPLAY -u SDL_VIDEODRIVER "
                                "XDG_CONFIG_HOME='" +
                                (dir / "config").string() + "' PATH='" + QX_BIN_DIR +
                                "':\"$PATH\" " + command;
        const int status = std::system(cmd.c_str());
        Result r;
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        r.out = read(dir / "out.txt");
        r.err = read(dir / "err.txt");
        return r;
    }
    Result run(const std::string& program, const std::string& args) const {
        return shell(program + " " + args + " < /dev/null > out.txt 2> err.txt");
    }
};

TEST_F(Programs, HelpAndVersionExitZeroWithTheirText) {
    struct Case {
        std::string program, args, expected;
    };
    const Case cases[] = {
        {"qx-ends", "--help", "--data-dir DIR"},      {"qx-ends", "--help", "Ctrl+F5"},
        {"qx-ends", "--help", "--volume N"},          {"qx-ends", "--version", "qx-ends 1."},
        {"qx-capture", "--help", "--until MS"},       {"qx-capture", "--help", "1000000000"},
        {"qx-capture", "--version", "qx-capture 1."}, {"qx-rad", "--help", "dump"},
        {"qx-rad", "--help", "render S seconds"},     {"qx-rad", "wav --help", "at most 3600"},
        {"qx-rad", "--version", "qx-rad 1."},
    };
    for (const Case& c : cases) {
        const Result r = run(c.program, c.args);
        EXPECT_EQ(r.code, 0) << c.program << " " << c.args << "\n" << r.err;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.program << " " << c.args;
        EXPECT_EQ(r.err, "") << c.program << " " << c.args;
    }
    // A help that cannot be written is an error, not a silent success.
    for (const char* program : {"qx-ends", "qx-capture", "qx-rad"}) {
        const Result r = shell(std::string(program) + " --help > /dev/full 2> err.txt");
        EXPECT_EQ(r.code, 74) << program;
        EXPECT_NE(r.err.find("standard output"), std::string::npos) << program << ": " << r.err;
    }
}

TEST_F(Programs, UsageErrorsNameTheArgumentAndExit64) {
    struct Case {
        std::string program, args, named;
    };
    const std::string past = "1000000000.001";
    const Case cases[] = {
        {"qx-ends", "--frobnicate", "--frobnicate"},
        {"qx-ends", "stray", "stray"},
        {"qx-ends", "--volume 101", "--volume"},
        {"qx-ends", "--volume -1", "--volume"},
        {"qx-ends", "--volume loud", "--volume"},
        {"qx-ends", "--volume", "--volume"},
        {"qx-ends", "--scale blurry", "--scale"},
        {"qx-ends", "--window --terminal", "--terminal"},
        {"qx-ends", "--config x.conf --no-config", "--no-config"},
        {"qx-capture", "--until " + past, "--until"},
        {"qx-capture", "--until 9999999999999", "--until"},
        {"qx-capture", "--auto-delay " + past, "--auto-delay"},
        {"qx-capture", "--snapshot " + past + ":s", "--snapshot"},
        {"qx-capture", "--keys esc@" + past, "--keys"},
        {"qx-capture", "--until -5", "--until"},
        {"qx-capture", "--fps 0", "--fps"},
        {"qx-capture", "--fps 71", "--fps"},
        {"qx-capture", "--size 7682x400", "--size"},
        {"qx-capture", "--size 14x400", "--size"},
        {"qx-capture", "--size 721x400", "--size"},
        {"qx-capture", "--size 720", "--size"},
        {"qx-capture", "--quality crf:52", "--quality"},
        {"qx-capture", "--quality 9.9k", "--quality"},
        {"qx-capture", "--quality 100.1M", "--quality"},
        {"qx-capture", "--quality best", "--quality"},
        {"qx-capture", "--gain 40.01", "--gain"},
        {"qx-capture", "--gain -40.01", "--gain"},
        {"qx-capture", "--gain inf", "--gain"},
        {"qx-capture", "--gain nan", "--gain"},
        {"qx-capture", "--keys a@1 b@2", "b@2"},
        {"qx-rad", "", "command"},
        {"qx-rad", "frobnicate x", "frobnicate"},
        {"qx-rad", "info", "FILE"},
        {"qx-rad", "info a.rad b.rad", "b.rad"},
        {"qx-rad", "log a.rad", "--ticks"},
        {"qx-rad", "log a.rad --ticks 0", "--ticks"},
        {"qx-rad", "log a.rad --ticks 10000001", "--ticks"},
        {"qx-rad", "log a.rad --ticks 2.5", "--ticks"},
        {"qx-rad", "wav a.rad out.wav", "--seconds"},
        {"qx-rad", "wav a.rad out.wav --seconds inf", "--seconds"},
        {"qx-rad", "wav a.rad out.wav --seconds nan", "--seconds"},
        {"qx-rad", "wav a.rad out.wav --seconds 1e300", "--seconds"},
        {"qx-rad", "wav a.rad out.wav --seconds -5", "--seconds"},
        {"qx-rad", "wav a.rad out.wav --seconds 0", "--seconds"},
        {"qx-rad", "wav a.rad out.wav --seconds 3600.001", "--seconds"},
        {"qx-rad", "play a.rad --seconds 3601", "--seconds"},
        {"qx-rad", "build song.txt", "-o"},
    };
    for (const Case& c : cases) {
        const Result r = run(c.program, c.args);
        const std::string what = c.program + " " + c.args + "\n" + r.err;
        EXPECT_EQ(r.code, 64) << what;
        EXPECT_EQ(r.err.rfind(c.program + ": ", 0), 0u) << what;
        EXPECT_EQ(r.err.find('\n'), r.err.size() - 1) << what;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << what;
        EXPECT_EQ(r.out, "") << what;
    }
}

TEST_F(Programs, TheLargestValuesAreAccepted) {
    // Each reaches the run: the recorder's gate takes esc and ends with 0; qx-rad gets as
    // far as finding that the file is not a module (1).
    const std::string max = "1000000000";
    const std::string data = std::string(" --data-dir '") + QX_BIN_DIR + "'";
    EXPECT_EQ(run("qx-capture", "--keys esc@10,esc@" + max + " --until " + max + " --auto-delay " +
                                    max + " --snapshot " + max + ":end" +
                                    " --fps 70 --size 7680x16 --quality crf:51 --gain 40" + data)
                  .code,
              0);
    EXPECT_TRUE(fs::exists(dir / "end" / "text.bin")) << "a snapshot past the end is written";
    EXPECT_EQ(
        run("qx-capture", "--keys esc@10 --fps 1 --size 16x7680 --quality 100M --gain -40" + data)
            .code,
        0);
    EXPECT_EQ(run("qx-capture", "--keys esc@10 --quality 10k --gain=-0.5" + data).code, 0);

    write(dir / "not.rad", "not a module");
    EXPECT_EQ(run("qx-rad", "wav not.rad out.wav --seconds 3600").code, 1);
    EXPECT_EQ(run("qx-rad", "log not.rad --ticks 10000000").code, 1);
    EXPECT_EQ(run("qx-rad", "play not.rad --seconds 0.001").code, 1);
    EXPECT_EQ(run("qx-ends", "--no-config --volume 100 --scale crt --mute --fullscreen").code, 1);
    EXPECT_EQ(run("qx-ends", "--no-config --volume 0 --scale pixel").code, 1);
}

TEST_F(Programs, ABackendThatCannotRunIsAClearLineAndExit1) {
    Result r = run("qx-ends", "--no-config --window");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "qx-ends: --window: no display can be opened\n");
    // A display named but not there: the line says which, and why.
    r = shell("DISPLAY=:917 qx-ends --no-config --window < /dev/null > out.txt 2> err.txt");
    EXPECT_EQ(r.code, 1);
    // (Under a sanitizer its report of the suppressions used may follow the line.)
    const std::string line = r.err.substr(0, r.err.find('\n'));
    EXPECT_EQ(line.rfind("qx-ends: --window: no display can be opened (the X display :917: ", 0),
              0u)
        << r.err;
    EXPECT_TRUE(!line.empty() && line.back() == ')') << r.err;
    r = run("qx-ends", "--no-config --terminal");
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.err, "qx-ends: --terminal: standard input and standard output are not terminals\n");

    // Only one of the two a terminal: the message says which is not.  `script` gives the
    // program a terminal for both; one of them is then redirected.
    struct Case {
        std::string redirect, expected;
    };
    const Case cases[] = {
        {"< /dev/null", "standard input is not a terminal"},
        {"> /dev/null", "standard output is not a terminal"},
    };
    for (const Case& c : cases) {
        r = shell("script -qec \"qx-ends --no-config " + c.redirect +
                  "\" /dev/null < /dev/null > out.txt 2> err.txt");
        EXPECT_EQ(r.code, 1) << c.redirect << "\n" << r.out;
        EXPECT_NE(r.out.find(c.expected), std::string::npos) << c.redirect << "\n" << r.out;
        EXPECT_NE(r.out.find("no display can be opened"), std::string::npos) << r.out;
    }
}

TEST_F(Programs, TheSettingsFileIsReadUnderTheCommandLine) {
    // A bad value and a bad line: one warning each, with the file and the line number.
    write(settingsFile(), "[window]\nvolume = 300\nthis is not a setting\nscale = crt\n");
    Result r = run("qx-ends", "");
    EXPECT_EQ(r.code, 1);
    const std::string file = settingsFile().string();
    EXPECT_NE(r.err.find("qx-ends: " + file + ":2: volume = \"300\""), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("the default is used"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("qx-ends: " + file + ":3: "), std::string::npos) << r.err;

    // --no-config reads nothing; --config reads the file named.
    r = run("qx-ends", "--no-config");
    EXPECT_EQ(r.err.find(file), std::string::npos) << r.err;
    write(dir / "other.conf", "[show]\nbogus = 1\n");
    r = run("qx-ends", "--config other.conf");
    EXPECT_NE(r.err.find("other.conf:2: unknown setting \"bogus\""), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find(file), std::string::npos) << r.err;
    r = run("qx-ends", "--config typo.conf");
    EXPECT_NE(r.err.find("typo.conf: no such file; the defaults are used"), std::string::npos)
        << r.err;

    // The file's data folder is used, and the command line's wins over it.
    write(settingsFile(), "[show]\ndata-dir = " + (dir / "absent-folder").string() + "\n");
    r = run("qx-ends", "");
    EXPECT_EQ(r.code, 66) << r.err;
    EXPECT_NE(r.err.find("absent-folder"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("data-dir in " + file), std::string::npos) << r.err;
    r = run("qx-ends", std::string("--data-dir '") + QX_BIN_DIR + "'");
    EXPECT_EQ(r.code, 1) << r.err;
    EXPECT_EQ(r.err.find("absent-folder"), std::string::npos) << r.err;

    // A missing file is silent.
    fs::remove(settingsFile());
    r = run("qx-ends", "");
    EXPECT_EQ(r.err.find("qx-ends.conf"), std::string::npos) << r.err;
}

} // namespace
} // namespace qx

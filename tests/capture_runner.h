// SPDX-License-Identifier: MIT
// Runs the built qx-capture in a fresh scratch directory and reads what it wrote.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

namespace qx::test {

class Capture {
public:
    Capture() {
        static int counter = 0;
        dir_ = std::filesystem::temp_directory_path() /
               ("qx-capture-" + std::to_string(::getpid()) + "-" + std::to_string(counter++));
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~Capture() { std::filesystem::remove_all(dir_); }
    Capture(const Capture&) = delete;
    Capture& operator=(const Capture&) = delete;

    // Runs qx-capture with `args` (shell words) inside the scratch directory, with the
    // build's data files available through --data-dir unless the args give one.
    int run(const std::string& args, bool withData = true) {
        std::string cmd =
            "cd '" + dir_.string() + "' && '" + std::string(QX_BIN_DIR) + "/qx-capture'";
        if (withData && args.find("--data-dir") == std::string::npos) {
            cmd += " --data-dir '" + std::string(QX_BIN_DIR) + "'";
        }
        cmd += " " + args + " > stdout.txt 2> stderr.txt < /dev/null";
        const int status = std::system(cmd.c_str());
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    std::string read(const std::string& name) const {
        std::ifstream f(dir_ / name, std::ios::binary);
        std::ostringstream s;
        s << f.rdbuf();
        return s.str();
    }
    std::string out() const { return read("stdout.txt"); }
    std::string err() const { return read("stderr.txt"); }

    // The characters of a snapshot's text page, one line per row.
    std::string screenText(const std::string& snapshot) const {
        const std::string t = read(snapshot + "/text.bin");
        std::string s;
        for (size_t i = 0; i + 1 < t.size(); i += 2) {
            s += t[i];
            if ((i / 2) % 80 == 79) s += '\n';
        }
        return s;
    }
    const std::filesystem::path& dir() const { return dir_; }

private:
    std::filesystem::path dir_;
};

} // namespace qx::test

// SPDX-License-Identifier: MIT
// End-to-end runs of the recorder: the gate, the exits, bad input and determinism.
#include "capture_runner.h"

#include <gtest/gtest.h>

namespace qx::test {
namespace {

TEST(Gate, AnyKeyButTheBraceEndsWithCodeZeroAndNothingMoreOnScreen) {
    for (const char* key : {"]", "{", "enter", "esc", "f1", "up"}) {
        Capture c;
        const int code =
            c.run(std::string("--keys ") + key + "@500 --snapshot 499:before --snapshot 900:after");
        EXPECT_EQ(code, 0) << key;
        EXPECT_EQ(c.read("before/text.bin"), c.read("after/text.bin")) << key;
        EXPECT_EQ(c.read("after/text.bin").size(), 4000u);
    }
}

TEST(Gate, BreakEndsWith255AndCaretC) {
    Capture c;
    EXPECT_EQ(c.run("--keys break@300 --snapshot 400:s"), 255);
    EXPECT_NE(c.screenText("s").find("^C"), std::string::npos);
}

TEST(Gate, BraceStartsTheShow) {
    Capture c;
    c.run("--keys }@200 --until 3000 --log log.jsonl");
    const std::string log = c.read("log.jsonl");
    const size_t key = log.find("\"ev\":\"key\",\"code\":125");
    ASSERT_NE(key, std::string::npos) << log.substr(0, 400);
    EXPECT_NE(log.find("\"name\":\"noiseFlashes\"", key), std::string::npos);
}

TEST(Recorder, TwoRunsWithTheSameKeysGiveIdenticalLogs) {
    Capture a, b;
    const std::string args = "--keys }@100,space@20000 --auto-keys --until 40000 --log log.jsonl";
    EXPECT_EQ(a.run(args), b.run(args));
    const std::string la = a.read("log.jsonl");
    EXPECT_GT(la.size(), 100u);
    EXPECT_EQ(la, b.read("log.jsonl"));
}

TEST(Recorder, UntilStopsTheRunWithoutTheExitChain) {
    Capture c;
    EXPECT_EQ(c.run("--keys }@100 --until 1500 --log log.jsonl"), 0);
    EXPECT_NE(c.err().find("stopped at 1500"), std::string::npos) << c.err();
    EXPECT_EQ(c.read("log.jsonl").find("\"ev\":\"exit\""), std::string::npos);
}

TEST(Recorder, NoKeyLeftAtAWaitEndsWithCodeThree) {
    // A blocking read with no key left stops the run at once, --until or not.
    for (const char* args : {"--log log.jsonl", "--until 60000 --log log.jsonl"}) {
        Capture c;
        EXPECT_EQ(c.run(args), 3) << args;
        EXPECT_NE(c.err().find("no key left"), std::string::npos) << c.err();
        const std::string log = c.read("log.jsonl");
        const std::string last = "{\"t\":0.000,\"ev\":\"keywait\"}\n";
        ASSERT_GE(log.size(), last.size());
        EXPECT_EQ(log.substr(log.size() - last.size()), last) << args; // stopped at the gate
    }
    // A poll loop with no key left runs out 120 s of show time first; --until may come earlier.
    Capture polls;
    EXPECT_EQ(polls.run("--keys }@0 --until 500000"), 3);
    Capture early;
    EXPECT_EQ(early.run("--keys }@0 --until 70000"), 0);
}

TEST(Recorder, AWaitLastsUntilTheNextScriptedKeyHoweverLate) {
    // The reveal's poll loop waits 125 s for the space, the story's blocking read 130 s for
    // the "b": a key is still left in the script, so neither wait ends the run.
    Capture c;
    EXPECT_EQ(c.run("--keys }@100,space@200000,b@330000 --until 331000 --log log.jsonl"), 0)
        << c.err();
    const std::string log = c.read("log.jsonl");
    EXPECT_NE(log.find("{\"t\":200000.000,\"ev\":\"key\",\"code\":32}"), std::string::npos);
    EXPECT_NE(log.find("{\"t\":330000.000,\"ev\":\"key\",\"code\":98}"), std::string::npos);
}

TEST(Recorder, BadInputIsAOneLineErrorWithCode64) {
    const char* bad[] = {"--frobnicate",   "--keys",      "--keys x",
                         "--keys xx@10",   "--keys a@1x", "--keys a@10,,b@20",
                         "--snapshot 100", "--until soon"};
    for (const char* args : bad) {
        Capture c;
        EXPECT_EQ(c.run(args), 64) << args;
        const std::string e = c.err();
        EXPECT_EQ(e.find('\n'), e.size() - 1) << args << ": " << e;
        EXPECT_EQ(e.rfind("qx-capture: ", 0), 0u) << e;
    }
}

TEST(Recorder, MissingDataDirectoryIsAClearError) {
    Capture c;
    EXPECT_EQ(c.run("--data-dir does-not-exist --keys esc@10"), 66);
    EXPECT_NE(c.err().find("does-not-exist"), std::string::npos);
}

} // namespace
} // namespace qx::test

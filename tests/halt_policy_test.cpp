// SPDX-License-Identifier: MIT
// The halt policy as a state machine, fed with host times: a close or a signal halts the
// show, the grace, a second request, the kept screen after a run-time error.
#include "platform/halt/halt_policy.h"

#include <gtest/gtest.h>

#include <csignal>

namespace qx {
namespace {

using Next = HaltPolicy::Next;
constexpr int64_t t0 = 5'000'000'000; // an arbitrary host time

TEST(HaltPolicy, ACloseHaltsTheShowWhichIsLeftBehindAfterTheGrace) {
    HaltPolicy p;
    EXPECT_EQ(p.check(t0), Next::carryOn); // nothing asked
    EXPECT_EQ(p.deadlineNs(), INT64_MAX);
    EXPECT_EQ(p.keyPressed(), Next::carryOn); // keys go to the running show
    EXPECT_EQ(p.request(t0), Next::haltShow);
    EXPECT_TRUE(p.halting());
    EXPECT_EQ(p.check(t0 + haltGraceNs), Next::carryOn);
    EXPECT_EQ(p.deadlineNs(), t0 + haltGraceNs + 1);
    EXPECT_EQ(p.check(p.deadlineNs()), Next::leaveNow);
    EXPECT_FALSE(p.closed());
}

TEST(HaltPolicy, ASecondRequestLeavesAtOnceAndTheGraceRunsFromTheFirst) {
    HaltPolicy p;
    ASSERT_EQ(p.request(t0), Next::haltShow);
    EXPECT_EQ(p.request(t0 + 1'000'000), Next::haltShow);
    EXPECT_EQ(p.check(t0 + 1'000'000), Next::leaveNow);
    EXPECT_LE(p.deadlineNs(), t0 + 1'000'000);
}

TEST(HaltPolicy, AShowThatHaltsInTimeCloses) {
    HaltPolicy p;
    ASSERT_EQ(p.request(t0), Next::haltShow);
    EXPECT_EQ(p.showEnded(false), Next::close);
    EXPECT_TRUE(p.closed());
    // Once over, neither the grace nor another close leaves it behind.
    EXPECT_EQ(p.check(t0 + 10 * haltGraceNs), Next::carryOn);
    EXPECT_EQ(p.deadlineNs(), INT64_MAX);
    EXPECT_EQ(p.request(t0 + 1), Next::close);
}

TEST(HaltPolicy, AfterARunTimeErrorTheScreenStaysUntilAKeyOrAClose) {
    for (const bool byKey : {true, false}) {
        HaltPolicy p;
        EXPECT_EQ(p.showEnded(true), Next::carryOn) << byKey;
        EXPECT_TRUE(p.keepingScreen());
        EXPECT_FALSE(p.closed());
        EXPECT_EQ(p.check(t0 + 10 * haltGraceNs), Next::carryOn); // no grace for a kept screen
        EXPECT_EQ(byKey ? p.keyPressed() : p.request(t0), Next::close) << byKey;
        EXPECT_TRUE(p.closed());
        EXPECT_FALSE(p.keepingScreen());
    }
    // An ordinary end closes at once.
    HaltPolicy p;
    EXPECT_EQ(p.showEnded(false), Next::close);
    EXPECT_FALSE(p.keepingScreen());
}

TEST(HaltPolicy, EachNewSignalIsARequest) {
    HaltPolicy p;
    EXPECT_EQ(p.signals(0, t0), Next::carryOn);
    EXPECT_EQ(p.signals(1, t0), Next::haltShow);
    EXPECT_EQ(p.signals(1, t0 + 1), Next::carryOn); // the same signal again: nothing new
    EXPECT_EQ(p.check(t0 + 1), Next::carryOn);
    EXPECT_EQ(p.signals(2, t0 + 2), Next::haltShow);
    EXPECT_EQ(p.check(t0 + 2), Next::leaveNow);
    // Two at once count twice; on a kept screen a signal closes.
    HaltPolicy q;
    EXPECT_EQ(q.signals(2, t0), Next::haltShow);
    EXPECT_EQ(q.check(t0), Next::leaveNow);
    HaltPolicy r;
    r.showEnded(true);
    EXPECT_EQ(r.signals(1, t0), Next::close);
}

volatile std::sig_atomic_t pokes = 0;
void poke() { pokes = pokes + 1; }

TEST(HaltSignals, SigtermSighupAndSigintAreCounted) {
    countHaltSignals(poke);
    EXPECT_EQ(haltSignalsCounted(), 0);
    for (int sig : {SIGTERM, SIGHUP, SIGINT}) std::raise(sig);
    EXPECT_EQ(haltSignalsCounted(), 3);
    EXPECT_EQ(pokes, 3);
    countHaltSignals(); // counted again from 0, without a poke
    std::raise(SIGTERM);
    EXPECT_EQ(haltSignalsCounted(), 1);
    EXPECT_EQ(pokes, 3);
    stopCountingHaltSignals();
}

} // namespace
} // namespace qx

// SPDX-License-Identifier: MIT
// The halt signals, counted for the backends' main loops.
#include "platform/halt/halt_policy.h"

#include <atomic>
#include <csignal>

namespace qx {

namespace {

std::atomic<int> counted{0};
std::atomic<void (*)()> poked{nullptr};
constexpr int haltSignalNumbers[] = {SIGINT, SIGTERM, SIGHUP};

extern "C" void onHaltSignal(int) {
    counted.fetch_add(1);
    if (void (*poke)() = poked.load()) poke();
}

} // namespace

void countHaltSignals(void (*poke)()) {
    counted.store(0);
    poked.store(poke);
    struct sigaction sa {};
    sa.sa_handler = onHaltSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = 0; // no restart: a wait in progress returns at once
    for (int sig : haltSignalNumbers) sigaction(sig, &sa, nullptr);
}

int haltSignalsCounted() { return counted.load(); }

void stopCountingHaltSignals() {
    for (int sig : haltSignalNumbers) std::signal(sig, SIG_DFL);
    poked.store(nullptr);
}

} // namespace qx

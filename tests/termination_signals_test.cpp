/*
 * Checks that the termination-signal watcher reports SIGTERM, SIGINT and SIGHUP through its
 * received signal only later, from the event loop, never from inside the handler. It also checks
 * that destroying the watcher puts back whatever handler was installed before it was built.
 */
#include "platform/TerminationSignals.h"

#include <gtest/gtest.h>

#include <csignal>
#include <vector>

#include "tests/WaitFor.h"

namespace {

// Filled by recordSignal; it is a global because a C signal handler gets no context to write into.
std::vector<int> caughtBefore;
extern "C" void recordSignal(int signal) { caughtBefore.push_back(signal); }

TEST(TerminationSignals, EachSignalArrivesThroughTheEventLoop) {
  for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
    TerminationSignals signals_;
    std::vector<int> received;
    QObject::connect(&signals_, &TerminationSignals::received,
                     [&](int number) { received.push_back(number); });
    ASSERT_EQ(::raise(signal), 0);
    // The process lives on, and the handler itself reports nothing.
    EXPECT_TRUE(received.empty());
    ASSERT_TRUE(waitFor([&] { return !received.empty(); })) << "signal " << signal;
    EXPECT_EQ(received, std::vector<int>{signal});
  }
}

TEST(TerminationSignals, TheHandlersBeforeComeBackAtTheEnd) {
  struct sigaction record {};
  record.sa_handler = recordSignal;
  struct sigaction before {};
  ASSERT_EQ(sigaction(SIGHUP, &record, &before), 0);
  { TerminationSignals signals_; }
  caughtBefore.clear();
  ASSERT_EQ(::raise(SIGHUP), 0);
  EXPECT_EQ(caughtBefore, std::vector<int>{SIGHUP});
  sigaction(SIGHUP, &before, nullptr);
}

}  // namespace

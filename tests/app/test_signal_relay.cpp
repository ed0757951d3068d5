// The signal relay in the test program itself: a signal only wakes the event loop, which then
// runs the shutdown once, however many signals arrive.
#include "app/ShutdownSignals.h"
#include "common/WaitUntil.h"

#include <QObject>

#include <gtest/gtest.h>

#include <csignal>

TEST(SignalRelay, SignalsRunTheShutdownOnceFromTheEventLoop) {
    QObject owner;
    int runs = 0;
    InstallShutdownSignals(&owner, [&runs] { ++runs; });
    ASSERT_EQ(std::raise(SIGINT), 0);
    // Nothing runs inside the signal handler itself.
    EXPECT_EQ(runs, 0);
    ASSERT_TRUE(test_common::RunEventsUntil([&] { return runs > 0; }, 5000));
    ASSERT_EQ(std::raise(SIGHUP), 0);
    ASSERT_EQ(std::raise(SIGTERM), 0);
    test_common::RunEventsUntil([] { return false; }, 50);
    EXPECT_EQ(runs, 1);
}

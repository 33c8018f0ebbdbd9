// A crash ends the test process with its code (tests/harness/TestMain.cpp).
#include <windows.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "harness/RandomHost.h"

// Run only by the "crash_fails" entry, which expects the process to end
// with the access violation's code and the crash named. A second thread
// waits meanwhile, as a capture's writer does: processes crashing so have
// been seen to end with code 0 when Wine's crash debugger ends them.
TEST(Crash, DISABLED_WritesThroughNull)
{
    std::mutex              Lock;
    std::condition_variable Wake;
    bool                    bEnd = false;
    std::thread             Waiter([&] {
        std::unique_lock<std::mutex> Guard(Lock);
        Wake.wait(Guard, [&] { return bEnd; });
    });
    *static_cast<volatile int*>(nullptr) = 1;
    {
        std::lock_guard<std::mutex> Guard(Lock);
        bEnd = true;
    }
    Wake.notify_one();
    Waiter.join();
}

// The random host's watchdog has a crash filter of its own while it runs:
// afterwards the test process's one ends a crash again.
TEST(Crash, TheWatchdogPutsBackTheProcesssCrashFilter)
{
    LPTOP_LEVEL_EXCEPTION_FILTER pfnBefore = SetUnhandledExceptionFilter(nullptr);
    SetUnhandledExceptionFilter(pfnBefore);
    ASSERT_NE(pfnBefore, nullptr);
    {
        ko_test::CHostWatchdog Watchdog(60);
    }
    LPTOP_LEVEL_EXCEPTION_FILTER pfnAfter = SetUnhandledExceptionFilter(nullptr);
    SetUnhandledExceptionFilter(pfnAfter);
    EXPECT_EQ(pfnAfter, pfnBefore);
}

// The host's stack guard as a worker thread uses it: an overflow of the
// thread's stack ends the process with the program's message and exit
// code 2, and a fault elsewhere is still a crash.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/wait.h>

#include "pattern_stack.h"
#include "platform.h"
#include "threads.h"

// run_guarded, which the layer also holds, runs the program proper.
int trovane_main(int, char **)
{
    return 0;
}

static volatile int bottom = -1;   // never reached
static int *volatile nowhere;      // null

// Recurses until the stack ends; the frame stays, so the calls do too.
static int descend(int n)
{
    volatile char frame[512];
    frame[0] = (char)n;
    if (n == bottom)
        return 0;
    return descend(n + 1) + frame[0];
}

static void *overflowing_worker(void *)
{
    guard_thread();
    descend(0);
    return 0;
}

static void *faulting_worker(void *)
{
    guard_thread();
    *nowhere = 1;
    return 0;
}

static void run_worker(void *(*work)(void *))
{
    pthread_attr_t attr;
    ASSERT_EQ(pattern_thread_attr(&attr, 0), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attr, work, 0), 0);
    pthread_join(thread, 0);
}

TEST(StackGuard, AWorkerOverflowEndsWithTheMessage)
{
    EXPECT_EXIT(run_worker(overflowing_worker), ::testing::ExitedWithCode(2),
                "^Stack overflow in the regular expression library\n$");
}

static void descend_from(void *)
{
    descend(0);
}

static void returns(void *done)
{
    *(int *)done = 1;
}

// Pattern work on a worker that may stop: an overflow inside it comes back
// as 1, twice in a row, and work that returns as 0; the process goes on.
static void *stoppable_worker(void *results)
{
    guard_thread();
    int *r = (int *)results;
    r[0] = run_stoppable(descend_from, 0);
    r[1] = run_stoppable(descend_from, 0);
    r[2] = run_stoppable(returns, &r[3]);
    unguard_thread();
    return 0;
}

TEST(StackGuard, StoppableWorkComesBackAfterAnOverflow)
{
    pthread_attr_t attr;
    ASSERT_EQ(pattern_thread_attr(&attr, 0), 0);
    pthread_t thread;
    int results[4] = { -1, -1, -1, 0 };
    ASSERT_EQ(pthread_create(&thread, &attr, stoppable_worker, results), 0);
    pthread_join(thread, 0);
    EXPECT_EQ(results[0], 1);
    EXPECT_EQ(results[1], 1);
    EXPECT_EQ(results[2], 0);
    EXPECT_EQ(results[3], 1);
}

// A fault that is no overflow goes on to what handled it before: the
// default (the signal) or a sanitizer's report.
static bool crashed(int status)
{
    if (WIFSIGNALED(status))
        return WTERMSIG(status) == SIGSEGV;
    return WEXITSTATUS(status) != 0 && WEXITSTATUS(status) != 2;
}

TEST(StackGuard, OtherFaultsStayCrashes)
{
    EXPECT_EXIT(run_worker(faulting_worker), crashed, "");
}

// The Windows program's condition variables (platform/win32/cond.cpp),
// through the C++ library as the threaded filter uses them, linked with
// the same --wrap: that they are the kind that waits on an address (under
// Wine, which has it), that no wake-up is lost between threads that hand
// work back and forth or share a queue, that notify_all wakes every
// waiter, and that a timed wait times out.
#include <errno.h>
#include <pthread.h>
#include <stdio.h>
#include <windows.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

static int failed;

static void expect(int ok, const char *what)
{
    if (!ok) {
        printf("FAIL %s\n", what);
        failed++;
    }
}

// Ends the run when a check hangs, which a lost wake-up makes it do.
static DWORD WINAPI watchdog(void *)
{
    Sleep(60000);
    printf("FAIL a wait never ended\n");
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), 1);
    return 0;
}

static void check_kind(void)
{
    pthread_cond_t c = PTHREAD_COND_INITIALIZER;
    pthread_cond_signal(&c);
    pthread_cond_broadcast(&c);
    // A count of wake-ups, from the static initializer's -1: winpthreads'
    // own would have left it as it was, having no waiter.
    expect(c == 1, "a condition variable counts its wake-ups");
}

// Two threads hand a turn back and forth.
static void check_turns(void)
{
    std::mutex m;
    std::condition_variable cv;
    int turn = 0;
    const int rounds = 20000;
    std::thread other([&] {
        for (int i = 0; i < rounds; i++) {
            std::unique_lock<std::mutex> hold(m);
            cv.wait(hold, [&] { return turn % 2 == 1; });
            turn++;
            cv.notify_one();
        }
    });
    for (int i = 0; i < rounds; i++) {
        std::unique_lock<std::mutex> hold(m);
        cv.wait(hold, [&] { return turn % 2 == 0; });
        turn++;
        cv.notify_one();
    }
    other.join();
    expect(turn == 2 * rounds, "turns handed back and forth");
}

// Producers and consumers over a queue of one place, the notices given
// outside the lock as well as inside it.
static void check_queue(void)
{
    std::mutex m;
    std::condition_variable room, ready;
    int slot = 0, full = 0;
    long long taken = 0;
    const int each = 5000, producers = 4, consumers = 4;
    std::thread threads[producers + consumers];
    for (int t = 0; t < producers; t++)
        threads[t] = std::thread([&, t] {
            for (int i = 1; i <= each; i++) {
                std::unique_lock<std::mutex> hold(m);
                room.wait(hold, [&] { return !full; });
                slot = i;
                full = 1;
                if (t % 2)
                    hold.unlock();
                ready.notify_one();
            }
        });
    for (int t = 0; t < consumers; t++)
        threads[producers + t] = std::thread([&] {
            for (int i = 0; i < each * producers / consumers; i++) {
                std::unique_lock<std::mutex> hold(m);
                ready.wait(hold, [&] { return full; });
                taken += slot;
                full = 0;
                room.notify_one();
            }
        });
    for (std::thread &t : threads)
        t.join();
    expect(taken == (long long)producers * each * (each + 1) / 2, "every item taken once");
}

static void check_all_wake(void)
{
    std::mutex m;
    std::condition_variable cv;
    int open = 0, woke = 0;
    std::thread waiters[8];
    for (std::thread &t : waiters)
        t = std::thread([&] {
            std::unique_lock<std::mutex> hold(m);
            cv.wait(hold, [&] { return open; });
            woke++;
        });
    Sleep(100);
    {
        std::lock_guard<std::mutex> hold(m);
        open = 1;
    }
    cv.notify_all();
    for (std::thread &t : waiters)
        t.join();
    expect(woke == 8, "notify_all wakes every waiter");
}

static void check_timeout(void)
{
    std::mutex m;
    std::condition_variable cv;
    std::unique_lock<std::mutex> hold(m);
    auto start = std::chrono::steady_clock::now();
    std::cv_status s = cv.wait_for(hold, std::chrono::milliseconds(200));
    auto took = std::chrono::steady_clock::now() - start;
    expect(s == std::cv_status::timeout && took >= std::chrono::milliseconds(190),
           "a timed wait times out after its time");
}

int main()
{
    CreateThread(0, 0, watchdog, 0, 0, 0);
    check_kind();
    check_turns();
    check_queue();
    check_all_wake();
    check_timeout();
    printf("%d checks failed\n", failed);
    fflush(stdout);
    TerminateProcess(GetCurrentProcess(), failed != 0);
    return failed != 0;
}

// The condition variables of the C++ library's threads, linked with --wrap
// over winpthreads' functions. Those wait on two semaphores of the system
// each, every wait and wake-up a call to the kernel, under Wine to its
// server: the threaded filter ran slower than one thread. Where the system
// waits on an address (Windows 8 and later, Wine), a condition variable
// here is a count of its wake-ups that a waiter waits to see change, which
// stays in the process until a thread must sleep; elsewhere winpthreads'
// own serve. The mutexes stay winpthreads'.
#include <windows.h>
#include <errno.h>
#include <pthread.h>
#include <time.h>

extern "C" {
int __real_pthread_cond_init(pthread_cond_t *c, const pthread_condattr_t *a);
int __real_pthread_cond_destroy(pthread_cond_t *c);
int __real_pthread_cond_wait(pthread_cond_t *c, pthread_mutex_t *m);
int __real_pthread_cond_timedwait(pthread_cond_t *c, pthread_mutex_t *m, const struct timespec *t);
int __real_pthread_cond_signal(pthread_cond_t *c);
int __real_pthread_cond_broadcast(pthread_cond_t *c);
}

static_assert(sizeof(pthread_cond_t) >= sizeof(LONG), "a condition variable holds its count");

typedef BOOL(WINAPI *wait_fn)(volatile VOID *at, PVOID seen, SIZE_T size, DWORD ms);
typedef VOID(WINAPI *wake_fn)(PVOID at);

// The system's waits on an address; all null where it has none.
struct address_waits {
    wait_fn wait;
    wake_fn wake_one, wake_all;
};

static address_waits waits;
static INIT_ONCE waits_once = INIT_ONCE_STATIC_INIT;

static BOOL CALLBACK find_waits(INIT_ONCE *, void *, void **)
{
    HMODULE k = GetModuleHandleW(L"kernelbase.dll");
    if (!k)
        return TRUE;
    address_waits w;
    w.wait = (wait_fn)(void *)GetProcAddress(k, "WaitOnAddress");
    w.wake_one = (wake_fn)(void *)GetProcAddress(k, "WakeByAddressSingle");
    w.wake_all = (wake_fn)(void *)GetProcAddress(k, "WakeByAddressAll");
    if (w.wait && w.wake_one && w.wake_all)
        waits = w;
    return TRUE;
}

// The waits on an address, or null where winpthreads' serve. Chosen once,
// before any condition variable is used, so each is only ever one kind.
static const address_waits *by_address(void)
{
    InitOnceExecuteOnce(&waits_once, find_waits, 0, 0);
    return waits.wait ? &waits : 0;
}

static volatile LONG *count_of(pthread_cond_t *c)
{
    return (volatile LONG *)c;
}

// Waits for at most `ms` milliseconds, as pthread_cond_timedwait does. The
// count is read before the mutex is let go: a wake-up after that changes
// it, and the wait does not begin.
static int wait_for(const address_waits *w, pthread_cond_t *c, pthread_mutex_t *m, DWORD ms)
{
    LONG seen = *count_of(c);
    int r = pthread_mutex_unlock(m);
    if (r)
        return r;
    int timed_out = !w->wait(count_of(c), &seen, sizeof seen, ms) && GetLastError() == ERROR_TIMEOUT;
    r = pthread_mutex_lock(m);
    return r ? r : timed_out ? ETIMEDOUT : 0;
}

// Wakes one waiter of c, or all of them.
static int wake(pthread_cond_t *c, int all)
{
    const address_waits *w = by_address();
    if (!w)
        return all ? __real_pthread_cond_broadcast(c) : __real_pthread_cond_signal(c);
    InterlockedIncrement(count_of(c));
    (all ? w->wake_all : w->wake_one)((void *)c);
    return 0;
}

// Milliseconds from now until `t` on the system clock, rounded up.
static DWORD ms_until(const struct timespec *t)
{
    FILETIME f;
    GetSystemTimeAsFileTime(&f);
    // 100 ns units since 1601; the Unix epoch is 11644473600 s later.
    long long now = (long long)(((unsigned long long)f.dwHighDateTime << 32) | f.dwLowDateTime) -
                    116444736000000000LL;
    long long left = ((long long)t->tv_sec * 10000000 + t->tv_nsec / 100 - now + 9999) / 10000;
    if (left <= 0)
        return 0;
    return left < INFINITE ? (DWORD)left : INFINITE - 1;
}

extern "C" {

int __wrap_pthread_cond_init(pthread_cond_t *c, const pthread_condattr_t *a)
{
    if (!by_address())
        return __real_pthread_cond_init(c, a);
    *c = 0;
    return 0;
}

int __wrap_pthread_cond_destroy(pthread_cond_t *c)
{
    return by_address() ? 0 : __real_pthread_cond_destroy(c);
}

int __wrap_pthread_cond_wait(pthread_cond_t *c, pthread_mutex_t *m)
{
    const address_waits *w = by_address();
    return w ? wait_for(w, c, m, INFINITE) : __real_pthread_cond_wait(c, m);
}

int __wrap_pthread_cond_timedwait(pthread_cond_t *c, pthread_mutex_t *m, const struct timespec *t)
{
    const address_waits *w = by_address();
    return w ? wait_for(w, c, m, ms_until(t)) : __real_pthread_cond_timedwait(c, m, t);
}

int __wrap_pthread_cond_signal(pthread_cond_t *c)
{
    return wake(c, 0);
}

int __wrap_pthread_cond_broadcast(pthread_cond_t *c)
{
    return wake(c, 1);
}

}

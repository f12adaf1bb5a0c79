// The Windows test build's thread settings and faults, as settings.cpp
// gives the host's, from the same environment variables. The runtime's
// functions are reached through the import table, which the linker cannot
// wrap, so the faults are put into the program's own functions: its
// reading (read_input), its searches (re_search) and its thread start.
#include <windows.h>
#include <process.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>

#include "parallel.h"
#include "platform.h"
#include "regexp.h"
#include "threads.h"

static long setting(const char *name, long otherwise)
{
    const char *v = getenv(name);
    return v && *v ? atol(v) : otherwise;
}

void get_thread_settings(thread_settings *s)
{
    s->threads = (int)setting("TROVANE_TEST_THREADS", 3);
    s->chunk = (size_t)setting("TROVANE_TEST_CHUNK", 16);
    s->least = 0;
}

// Linked with --wrap for read_input.
extern "C" long __real__Z10read_inputP6_iobufPcj(FILE *fp, char *buf, size_t n);

extern "C" long __wrap__Z10read_inputP6_iobufPcj(FILE *fp, char *buf, size_t n)
{
    static std::atomic<long> left{ setting("TROVANE_TEST_READ_FAIL", -1) };
    long have = left.load();
    if (have < 0)
        return __real__Z10read_inputP6_iobufPcj(fp, buf, n);
    if (have == 0)
        return -1;
    if (n > (size_t)have)
        n = (size_t)have;
    long got = __real__Z10read_inputP6_iobufPcj(fp, buf, n);
    if (got > 0)
        left -= got;
    return got;
}

// Nonzero when the n bytes at s hold `text` (the runtime has no memmem).
static int holds(const char *s, size_t n, const char *text)
{
    size_t len = strlen(text);
    for (size_t i = 0; len && i + len <= n; i++)
        if (memcmp(s + i, text, len) == 0)
            return 1;
    return 0;
}

// The thread that started the program; the program's own runs on another.
static const DWORD first_thread = GetCurrentThreadId();

// Linked with --wrap=re_search.
extern "C" regoff_t __real_re_search(re_pattern_buffer *b, const char *s, regoff_t n,
                                     regoff_t start, regoff_t range, re_registers *regs);

extern "C" regoff_t __wrap_re_search(re_pattern_buffer *b, const char *s, regoff_t n,
                                     regoff_t start, regoff_t range, re_registers *regs)
{
    static const char *fail = getenv("TROVANE_TEST_SEARCH_FAIL");
    static const char *worker_fail = getenv("TROVANE_TEST_WORKER_FAIL");
    if (fail && holds(s, (size_t)n, fail))
        return -2;
    if (worker_fail && GetCurrentThreadId() != first_thread && holds(s, (size_t)n, worker_fail))
        return -2;
    return __real_re_search(b, s, n, start, range, regs);
}

// Linked with --wrap for start_thread: with TROVANE_TEST_WORKER_STACK=N,
// every thread it starts gets a stack of N bytes, guarded as the layer
// guards its threads.
extern "C" int __real__Z12start_threadPFvPvES_j(void (*fn)(void *), void *arg, size_t longest);

struct small_start {
    void (*fn)(void *);
    void *arg;
};

static unsigned __stdcall run_small(void *p)
{
    small_start s = *(small_start *)p;
    free(p);
    guard_stack();
    s.fn(s.arg);
    return 0;
}

extern "C" int __wrap__Z12start_threadPFvPvES_j(void (*fn)(void *), void *arg, size_t longest)
{
    long small = setting("TROVANE_TEST_WORKER_STACK", 0);
    if (small <= 0)
        return __real__Z12start_threadPFvPvES_j(fn, arg, longest);
    small_start *s = (small_start *)malloc(sizeof *s);
    if (!s)
        return 1;
    s->fn = fn;
    s->arg = arg;
    HANDLE t = (HANDLE)_beginthreadex(0, (unsigned)small, run_small, s,
                                      STACK_SIZE_PARAM_IS_A_RESERVATION, 0);
    if (!t) {
        free(s);
        return 1;
    }
    CloseHandle(t);
    return 0;
}

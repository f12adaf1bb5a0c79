// Windows threads for the threaded filter. The locks and condition
// variables are the C++ library's, over winpthreads (the toolchain's posix
// variant, linked statically).
#include <windows.h>
#include <io.h>
#include <process.h>
#include <stdio.h>
#include <stdlib.h>

#include <atomic>

#include "pattern_stack.h"
#include "platform.h"
#include "threads.h"

// What the workers' stacks may reserve of the 2 GiB address space of a
// 32-bit program, so that the heap keeps the most of it: 16 workers with
// a pattern of up to 10 KiB, fewer with a longer one.
#define THREAD_STACKS_MOST ((size_t)320 << 20)

static std::atomic<size_t> stacks_reserved{ 0 };
static std::atomic<int> threads_started{ 0 };

// The program's exit, in place of the runtime's. Once threads were
// started, the runtime's teardown (its atexit functions, the detach calls
// of the DLLs) would run beside them: under Wine it hung or crashed now
// and then on an error exit while workers searched. The streams are
// flushed and the process ends at once instead.
extern "C" void exit(int code)
{
    if (threads_started) {
        fflush(stdout);
        fflush(stderr);
        TerminateProcess(GetCurrentProcess(), (UINT)code);
    }
    typedef void (*exit_fn)(int);
    exit_fn runtime_exit = (exit_fn)(void *)GetProcAddress(GetModuleHandleA("msvcrt.dll"), "exit");
    runtime_exit(code);
    for (;;)
        Sleep(INFINITE);
}

int input_kind(FILE *fp, long long *size)
{
    HANDLE h = (HANDLE)_get_osfhandle(_fileno(fp));
    if (h == INVALID_HANDLE_VALUE)
        return INPUT_OTHER;
    DWORD type = GetFileType(h);
    LARGE_INTEGER n;
    if (type == FILE_TYPE_DISK && GetFileSizeEx(h, &n)) {
        *size = n.QuadPart;
        return INPUT_FILE;
    }
    *size = 0;
    return type == FILE_TYPE_PIPE ? INPUT_PIPE : INPUT_OTHER;
}

int input_waiting(FILE *fp)
{
    DWORD bytes = 0;
    HANDLE h = (HANDLE)_get_osfhandle(_fileno(fp));
    return PeekNamedPipe(h, 0, 0, 0, &bytes, 0) && bytes > 0;
}

// A pipe's buffer is set when the pipe is made, by the one who makes it.
void widen_output_pipe(size_t)
{
}

int usable_cores(void)
{
    DWORD_PTR mine, system;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &mine, &system))
        return 1;
    int n = 0;
    for (; mine; mine &= mine - 1)
        n++;
    return n > 0 ? n : 1;
}

struct thread_start {
    void (*fn)(void *);
    void *arg;
};

static unsigned __stdcall run(void *p)
{
    thread_start s = *(thread_start *)p;
    free(p);
    guard_stack();
    s.fn(s.arg);
    return 0;
}

// The threads start_thread started, by their argument, until reclaimed.
struct started {
    void *arg;
    HANDLE thread;
    size_t stack;
    started *next;
};

static SRWLOCK started_lock = SRWLOCK_INIT;
static started *started_list;

static HANDLE begin(unsigned (__stdcall *body)(void *), void (*fn)(void *), void *arg,
                    size_t stack)
{
    thread_start *s = (thread_start *)malloc(sizeof *s);
    if (!s)
        return 0;
    s->fn = fn;
    s->arg = arg;
    HANDLE t = (HANDLE)_beginthreadex(0, (unsigned)stack, body, s,
                                      STACK_SIZE_PARAM_IS_A_RESERVATION, 0);
    if (!t)
        free(s);
    return t;
}

int start_thread(void (*fn)(void *), void *arg, size_t longest)
{
    size_t stack = pattern_stack_size(longest);
    if (stacks_reserved.fetch_add(stack) + stack > THREAD_STACKS_MOST) {
        stacks_reserved -= stack;
        return 1;
    }
    started *rec = (started *)malloc(sizeof *rec);
    HANDLE t = rec ? begin(run, fn, arg, stack) : 0;
    if (!t) {
        free(rec);
        stacks_reserved -= stack;
        return 1;
    }
    threads_started = 1;
    rec->arg = arg;
    rec->thread = t;
    rec->stack = stack;
    AcquireSRWLockExclusive(&started_lock);
    rec->next = started_list;
    started_list = rec;
    ReleaseSRWLockExclusive(&started_lock);
    return 0;
}

void reclaim_thread(void *arg)
{
    started *rec = 0;
    AcquireSRWLockExclusive(&started_lock);
    for (started **at = &started_list; *at; at = &(*at)->next) {
        if ((*at)->arg == arg) {
            rec = *at;
            *at = rec->next;
            break;
        }
    }
    ReleaseSRWLockExclusive(&started_lock);
    if (!rec)
        return;
    WaitForSingleObject(rec->thread, INFINITE);
    CloseHandle(rec->thread);
    stacks_reserved -= rec->stack;
    free(rec);
}

static unsigned __stdcall run_small(void *p)
{
    thread_start s = *(thread_start *)p;
    free(p);
    s.fn(s.arg);
    return 0;
}

// Enough for reading and handing over chunks, which never reach the regex
// library.
#define SMALL_STACK ((size_t)256 << 10)

int start_small_thread(void (*fn)(void *), void *arg)
{
    HANDLE t = begin(run_small, fn, arg, SMALL_STACK);
    if (!t)
        return 1;
    threads_started = 1;
    CloseHandle(t);
    return 0;
}

// What the process may still reserve of its address space (2 GiB for a
// 32-bit program, more under a 64-bit Windows when large-address-aware).
size_t address_space_left(void)
{
    MEMORYSTATUSEX m;
    m.dwLength = sizeof m;
    if (!GlobalMemoryStatusEx(&m))
        return (size_t)-1;
    return m.ullAvailVirtual < (DWORDLONG)(size_t)-1 ? (size_t)m.ullAvailVirtual : (size_t)-1;
}

int run_stoppable(void (*fn)(void *), void *arg)
{
    jmp_buf back;
    if (setjmp(back)) {
        escape_overflow_to(0);
        return 1;
    }
    escape_overflow_to(&back);
    fn(arg);
    escape_overflow_to(0);
    return 0;
}

void wait_for_good(void)
{
    for (;;)
        Sleep(INFINITE);
}

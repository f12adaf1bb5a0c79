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

// What the threads' stacks may reserve of the 2 GiB address space of a
// 32-bit program, so that the heap keeps the most of it: 16 workers and
// the reader with a pattern of up to 10 KiB, fewer workers with a longer
// one. The reader, started last and doing no pattern work (longest 0),
// has the room for its stack kept: without it the input would be
// filtered on one thread.
#define THREAD_STACKS_MOST ((size_t)320 << 20)

static std::atomic<size_t> stacks_reserved{ 0 };

// The program's exit, in place of the runtime's. Once threads were
// started, the runtime's teardown (its atexit functions, the detach calls
// of the DLLs) would run beside them: under Wine it hung or crashed now
// and then on an error exit while workers searched. The streams are
// flushed and the process ends at once instead.
extern "C" void exit(int code)
{
    if (stacks_reserved) {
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

int start_thread(void (*fn)(void *), void *arg, size_t longest)
{
    size_t stack = pattern_stack_size(longest);
    size_t kept = longest ? pattern_stack_size(0) : 0;
    if (stacks_reserved.fetch_add(stack) + stack + kept > THREAD_STACKS_MOST) {
        stacks_reserved -= stack;
        return 1;
    }
    thread_start *s = (thread_start *)malloc(sizeof *s);
    HANDLE t = 0;
    if (s) {
        s->fn = fn;
        s->arg = arg;
        t = (HANDLE)_beginthreadex(0, (unsigned)stack, run, s, STACK_SIZE_PARAM_IS_A_RESERVATION, 0);
    }
    if (!t) {
        free(s);
        stacks_reserved -= stack;
        return 1;
    }
    CloseHandle(t);
    return 0;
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

// Pattern work on a thread with a deep stack; an overflow of it ends the
// program with its own message and exit code 2, not the system's code.
#include <windows.h>
#include <process.h>
#include <stdio.h>

#include "messages.h"
#include "parallel.h"
#include "platform.h"

// Stack kept free below the guard page for the handler: it runs on the
// stack that overflowed.
#define HANDLER_STACK_BYTES (64ul << 10)

static LONG CALLBACK on_exception(EXCEPTION_POINTERS *e)
{
    if (e->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW)
        return EXCEPTION_CONTINUE_SEARCH;
    // A worker of the threaded filter gives its line back to the main
    // thread, which writes the output before it and meets the line in turn.
    hand_back_line();
    // The library holds no stream: flushing the output is safe here.
    fflush(stdout);
    fputs(MSG_STACK_OVERFLOW, stderr);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 2);
    return EXCEPTION_CONTINUE_SEARCH;
}

struct program_args {
    int argc;
    char **argv;
    int result;
};

void guard_stack(void)
{
    ULONG room = HANDLER_STACK_BYTES;
    SetThreadStackGuarantee(&room);
}

static unsigned __stdcall program_thread(void *p)
{
    program_args *a = (program_args *)p;
    guard_stack();
    a->result = trovane_main(a->argc, a->argv);
    return 0;
}

int run_guarded(int argc, char **argv)
{
    // The handler serves every thread.
    AddVectoredExceptionHandler(1, on_exception);
    program_args a = { argc, argv, 2 };
    unsigned stack = (unsigned)pattern_stack_size(longest_arg(argc, argv));
    HANDLE thread = (HANDLE)_beginthreadex(0, stack, program_thread, &a,
                                           STACK_SIZE_PARAM_IS_A_RESERVATION, 0);
    if (!thread) {
        // Without a thread the program runs on this stack, guarded as well.
        program_thread(&a);
        return a.result;
    }
    WaitForSingleObject(thread, INFINITE);
    CloseHandle(thread);
    return a.result;
}

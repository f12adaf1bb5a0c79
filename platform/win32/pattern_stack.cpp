// Pattern work on a thread with a deep stack; an overflow of it ends the
// program with its own message and exit code 2, not the system's code, or
// goes back to where the thread asked.
#include <windows.h>
#include <process.h>
#include <stdint.h>
#include <stdio.h>

#include "messages.h"
#include "pattern_stack.h"
#include "platform.h"

// Stack kept free below the guard page for the handler: it runs on the
// stack that overflowed.
#define HANDLER_STACK_BYTES (64ul << 10)
// Stack below the frame that holds the place to jump to, for the jump.
#define ESCAPE_ROOM 4096

// Each thread's place to jump to, or null. A slot of the system's: the
// toolchain's thread_local allocates at a thread's first use of it.
static DWORD escape_slot = TLS_OUT_OF_INDEXES;

static jmp_buf *escape_of_thread(void)
{
    return escape_slot == TLS_OUT_OF_INDEXES ? 0 : (jmp_buf *)TlsGetValue(escape_slot);
}

// Where the handler resumes a thread that escapes.
[[noreturn]] static void escape(void)
{
    longjmp(*escape_of_thread(), 1);
}

static LONG CALLBACK on_exception(EXCEPTION_POINTERS *e)
{
    if (e->ExceptionRecord->ExceptionCode != EXCEPTION_STACK_OVERFLOW)
        return EXCEPTION_CONTINUE_SEARCH;
    if (jmp_buf *back = escape_of_thread()) {
        // The jump is made once the system has ended its dispatch of the
        // exception, from a frame just below the one that holds `back`
        // (the frames of the overflow are dropped), as if called there.
        CONTEXT *c = e->ContextRecord;
        c->Esp = (DWORD)((((uintptr_t)back - ESCAPE_ROOM) & ~(uintptr_t)15) - sizeof(void *));
        c->Eip = (DWORD)(uintptr_t)escape;
        return EXCEPTION_CONTINUE_EXECUTION;
    }
    // The library holds no stream: flushing the output is safe here.
    fflush(stdout);
    fputs(MSG_STACK_OVERFLOW, stderr);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 2);
    return EXCEPTION_CONTINUE_SEARCH;
}

void guard_stack(void)
{
    ULONG room = HANDLER_STACK_BYTES;
    SetThreadStackGuarantee(&room);
}

void escape_overflow_to(jmp_buf *back)
{
    TlsSetValue(escape_slot, back);
}

struct program_args {
    int argc;
    char **argv;
    int result;
};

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
    escape_slot = TlsAlloc();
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

// Pattern work on a thread with a deep stack, and an overflow of it
// reported as a message rather than a crash.
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "allocator.h"
#include "messages.h"
#include "pattern_stack.h"
#include "platform.h"

#define ALT_STACK_BYTES ((size_t)64 << 10)

// The thread's stack: a fault below `low`, within the guard, is an
// overflow. Zero for a thread that is not guarded.
static thread_local char *stack_low;
static thread_local void *alt_stack;
// Where an overflow of this thread's stack goes instead of ending the
// process; null: nowhere.
static thread_local sigjmp_buf *escape;

static struct sigaction earlier;   // what SIGSEGV did before
static pthread_once_t handler_once = PTHREAD_ONCE_INIT;

int pattern_thread_attr(pthread_attr_t *attr, size_t longest)
{
    int err = pthread_attr_init(attr);
    if (err)
        return err;
    err = pthread_attr_setstacksize(attr, pattern_stack_size(longest));
    if (!err)
        err = pthread_attr_setguardsize(attr, PATTERN_GUARD_BYTES);
    if (err)
        pthread_attr_destroy(attr);
    return err;
}

// Runs on the alternate stack. Only the overflow of a guarded stack is
// ours; any other fault goes to what handled it before (the default: the
// process ends by the signal).
static void on_fault(int sig, siginfo_t *info, void *context)
{
    char *at = (char *)info->si_addr;
    if (stack_low && at < stack_low + ALT_STACK_BYTES && at >= stack_low - PATTERN_GUARD_BYTES) {
        if (escape)
            siglongjmp(*escape, 1);
        // The library holds no stream: flushing the output is safe here.
        flush_text();
        ssize_t ignored = write(STDERR_FILENO, MSG_STACK_OVERFLOW, sizeof MSG_STACK_OVERFLOW - 1);
        (void)ignored;
        _exit(2);
    }
    if (earlier.sa_flags & SA_SIGINFO) {
        sigaction(sig, &earlier, 0);
        earlier.sa_sigaction(sig, info, context);
        return;
    }
    // Returning repeats the fault, which now takes the earlier action.
    sigaction(sig, &earlier, 0);
}

static void install_handler(void)
{
    struct sigaction act;
    memset(&act, 0, sizeof act);
    act.sa_sigaction = on_fault;
    act.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&act.sa_mask);
    sigaction(SIGSEGV, &act, &earlier);
}

int guard_thread(void)
{
    pthread_once(&handler_once, install_handler);
    pthread_attr_t attr;
    void *low;
    size_t size;
    if (pthread_getattr_np(pthread_self(), &attr))
        return 1;
    int failed = pthread_attr_getstack(&attr, &low, &size);
    pthread_attr_destroy(&attr);
    if (failed)
        return 1;
    stack_t alt;
    alt.ss_sp = malloc(ALT_STACK_BYTES);
    alt.ss_size = ALT_STACK_BYTES;
    alt.ss_flags = 0;
    if (!alt.ss_sp || sigaltstack(&alt, 0)) {
        free(alt.ss_sp);
        return 1;
    }
    alt_stack = alt.ss_sp;
    stack_low = (char *)low;
    return 0;
}

void escape_overflow_to(sigjmp_buf *back)
{
    escape = back;
}

void unguard_thread(void)
{
    if (!alt_stack)
        return;
    stack_t off;
    memset(&off, 0, sizeof off);
    off.ss_flags = SS_DISABLE;
    sigaltstack(&off, 0);
    free(alt_stack);
    alt_stack = 0;
    stack_low = 0;
}

struct program_args {
    int argc;
    char **argv;
    int result;
};

static void *program_thread(void *p)
{
    program_args *a = (program_args *)p;
    guard_thread();
    a->result = trovane_main(a->argc, a->argv);
    unguard_thread();
    return 0;
}

int run_guarded(int argc, char **argv)
{
    fit_allocator();
    program_args a = { argc, argv, 2 };
    pthread_attr_t attr;
    pthread_t thread;
    if (pattern_thread_attr(&attr, longest_arg(argc, argv)) == 0) {
        int err = pthread_create(&thread, &attr, program_thread, &a);
        pthread_attr_destroy(&attr);
        if (!err) {
            pthread_join(thread, 0);
            return a.result;
        }
    }
    // Without a thread the program runs on this stack, guarded as well.
    program_thread(&a);
    return a.result;
}

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <sched.h>
#include <setjmp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cpu_quota.h"
#include "pattern_stack.h"
#include "threads.h"

int input_kind(FILE *fp, long long *size)
{
    struct stat st;
    if (fstat(fileno(fp), &st) != 0)
        return INPUT_OTHER;
    *size = (long long)st.st_size;
    if (S_ISREG(st.st_mode))
        return INPUT_FILE;
    return S_ISFIFO(st.st_mode) ? INPUT_PIPE : INPUT_OTHER;
}

int input_waiting(FILE *fp)
{
    struct pollfd p = { fileno(fp), POLLIN, 0 };
    return poll(&p, 1, 0) > 0;
}

void widen_output_pipe(size_t n)
{
    int now = fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
    if (now >= 0 && (size_t)now < n)
        fcntl(STDOUT_FILENO, F_SETPIPE_SZ, (int)n);
}

int usable_cores(void)
{
    cpu_set_t set;
    if (sched_getaffinity(0, sizeof set, &set) != 0)
        return 1;
    int n = CPU_COUNT(&set);
    // A container's quota allows fewer CPUs than it may run on.
    int quota = cpu_quota_cores("/");
    if (quota > 0 && quota < n)
        n = quota;
    return n > 0 ? n : 1;
}

struct thread_start {
    void (*fn)(void *);
    void *arg;
};

static void *run(void *p)
{
    thread_start s = *(thread_start *)p;
    free(p);
    // The handler of an overflow serves only guarded threads.
    guard_thread();
    s.fn(s.arg);
    unguard_thread();
    return 0;
}

int start_thread(void (*fn)(void *), void *arg, size_t longest)
{
    thread_start *s = (thread_start *)malloc(sizeof *s);
    if (!s)
        return 1;
    s->fn = fn;
    s->arg = arg;
    pthread_attr_t a;
    pthread_t t;
    int failed = pattern_thread_attr(&a, longest) != 0;
    if (!failed) {
        pthread_attr_setdetachstate(&a, PTHREAD_CREATE_DETACHED);
        failed = pthread_create(&t, &a, run, s) != 0;
        pthread_attr_destroy(&a);
    }
    if (failed)
        free(s);
    return failed;
}

int run_stoppable(void (*fn)(void *), void *arg)
{
    sigjmp_buf back;
    if (sigsetjmp(back, 1)) {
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
        pause();
}

#include <poll.h>
#include <pthread.h>
#include <stdlib.h>
#include <sched.h>
#include <setjmp.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cpu_quota.h"
#include "pattern_stack.h"
#include "platform.h"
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

// A thread of start_thread, on a stack mapped here: glibc keeps up to
// 40 MiB of the stacks it maps for threads that ended, which a run short
// of memory needs back.
struct started {
    void (*fn)(void *);
    void *arg;
    pthread_t id;
    char *map;          // the guard, then the stack
    size_t size;
    started *next;
};

static pthread_mutex_t started_lock = PTHREAD_MUTEX_INITIALIZER;
static started *started_list;

static void *run(void *p)
{
    started *s = (started *)p;
    // The handler of an overflow serves only guarded threads.
    guard_thread();
    s->fn(s->arg);
    unguard_thread();
    return 0;
}

// Maps s's stack with its guard below, where pattern_stack.h wants it.
// Returns 0, or 1 when no memory is left.
static int map_stack(started *s, size_t longest)
{
    s->size = PATTERN_GUARD_BYTES + pattern_stack_size(longest);
    void *map = mmap(0, s->size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_STACK,
                     -1, 0);
    if (map == MAP_FAILED)
        return 1;
    s->map = (char *)map;
    if (mprotect(s->map, PATTERN_GUARD_BYTES, PROT_NONE) == 0)
        return 0;
    munmap(s->map, s->size);
    return 1;
}

int start_thread(void (*fn)(void *), void *arg, size_t longest)
{
    started *s = (started *)calloc(1, sizeof *s);
    if (!s)
        return 1;
    s->fn = fn;
    s->arg = arg;
    if (map_stack(s, longest)) {
        free(s);
        return 1;
    }
    pthread_attr_t a;
    int failed = pthread_attr_init(&a) != 0;
    if (!failed) {
        failed = pthread_attr_setstack(&a, s->map + PATTERN_GUARD_BYTES,
                                       s->size - PATTERN_GUARD_BYTES) != 0;
        pthread_mutex_lock(&started_lock);
        failed = failed || pthread_create(&s->id, &a, run, s) != 0;
        if (!failed) {
            s->next = started_list;
            started_list = s;
        }
        pthread_mutex_unlock(&started_lock);
        pthread_attr_destroy(&a);
    }
    if (failed) {
        munmap(s->map, s->size);
        free(s);
    }
    return failed;
}

void reclaim_thread(void *arg)
{
    started *s = 0;
    pthread_mutex_lock(&started_lock);
    for (started **at = &started_list; *at; at = &(*at)->next) {
        if ((*at)->arg == arg) {
            s = *at;
            *at = s->next;
            break;
        }
    }
    pthread_mutex_unlock(&started_lock);
    if (!s)
        return;
    pthread_join(s->id, 0);
    munmap(s->map, s->size);
    free(s);
}

struct small_start {
    void (*fn)(void *);
    void *arg;
};

static void *run_small(void *p)
{
    small_start s = *(small_start *)p;
    free(p);
    s.fn(s.arg);
    return 0;
}

// A thread that only reads and waits: its deepest frames are the C
// library's.
#define SMALL_STACK ((size_t)256 << 10)

int start_small_thread(void (*fn)(void *), void *arg)
{
    small_start *s = (small_start *)malloc(sizeof *s);
    if (!s)
        return 1;
    s->fn = fn;
    s->arg = arg;
    pthread_attr_t a;
    pthread_t t;
    int failed = pthread_attr_init(&a) != 0;
    if (!failed) {
        failed = pthread_attr_setstacksize(&a, SMALL_STACK) != 0 ||
                 pthread_attr_setdetachstate(&a, PTHREAD_CREATE_DETACHED) != 0 ||
                 pthread_create(&t, &a, run_small, s) != 0;
        pthread_attr_destroy(&a);
    }
    if (failed)
        free(s);
    return failed;
}

size_t address_space_left(void)
{
    struct rlimit lim;
    if (getrlimit(RLIMIT_AS, &lim) != 0 || lim.rlim_cur == RLIM_INFINITY)
        return (size_t)-1;
    // The first figure of statm is what the limit counts: the pages mapped.
    FILE *f = fopen("/proc/self/statm", "r");
    unsigned long pages = 0;
    int got = f && fscanf(f, "%lu", &pages) == 1;
    if (f)
        fclose(f);
    if (!got)
        return (size_t)-1;
    size_t mapped = (size_t)pages * (size_t)sysconf(_SC_PAGESIZE);
    return mapped < lim.rlim_cur ? (size_t)lim.rlim_cur - mapped : 0;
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

// The test build's thread settings, from the environment, so that the
// threaded filter runs on the small inputs of the tests:
// TROVANE_TEST_THREADS workers (default 3), chunks of TROVANE_TEST_CHUNK
// bytes (default 16), every input that can be cut taken. With
// TROVANE_TEST_READ_FAIL=N, reading fails after N bytes of input, which
// puts a read error anywhere in a file; with TROVANE_TEST_SEARCH_FAIL=TEXT,
// every search of a text that holds TEXT runs out of memory, which puts
// an error of pattern work on any line; TROVANE_TEST_WORKER_FAIL=TEXT does
// so on worker threads only, where the main thread then filters the line.
// TROVANE_TEST_ALLOC_OVERFLOW=TEXT makes a worker's search of a text that
// holds TEXT overflow the worker's stack inside an allocation (see below),
// and TROVANE_TEST_COMPILE_OVERFLOW=1 each worker's compiling of the
// pattern. With TROVANE_TEST_READER_NO_MEMORY=N, the reader thread finds
// no memory once it has read N times. TROVANE_TEST_FAULT_LOG=PATH gets a
// `w` for each search failed on a worker and an `r` for each allocation
// failed on the reader, so that a test can tell that its faults happened
// where it meant them to.
#include <errno.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <pthread.h>

#include <atomic>
#include <unordered_map>

#include "parallel.h"
#include "regexp.h"

static long setting(const char *name, long otherwise)
{
    const char *v = getenv(name);
    return v && *v ? atol(v) : otherwise;
}

// The main thread asks for the settings, before any worker starts.
static std::atomic<pid_t> main_thread{ 0 };

// Nonzero on a thread of the threaded filter: a worker or the reader.
static int off_main(void)
{
    pid_t main = main_thread;
    return main && gettid() != main;
}

void get_thread_settings(thread_settings *s)
{
    main_thread = gettid();
    s->threads = (int)setting("TROVANE_TEST_THREADS", 3);
    s->chunk = (size_t)setting("TROVANE_TEST_CHUNK", 16);
    s->least = 0;
}

// Notes an injected fault in the log.
static void note_fault(char what)
{
    static const char *log = getenv("TROVANE_TEST_FAULT_LOG");
    if (!log || !*log)
        return;
    int fd = open(log, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0)
        return;
    ssize_t ignored = write(fd, &what, 1);
    (void)ignored;
    close(fd);
}

// Reads the reader thread made, and the count after which its allocations
// fail.
static thread_local long reader_reads = -1;
static const long reader_reads_most = setting("TROVANE_TEST_READER_NO_MEMORY", -1);

// Nonzero when the calling thread is the reader and may no longer
// allocate.
static int reader_short(void)
{
    if (reader_reads_most < 0 || reader_reads < reader_reads_most)
        return 0;
    note_fault('r');
    return 1;
}

// Linked with --wrap=read: every read of the program comes here.
extern "C" ssize_t __real_read(int fd, void *buf, size_t n);

extern "C" ssize_t __wrap_read(int fd, void *buf, size_t n)
{
    // The only thread but the main one that reads is the reader.
    if (off_main())
        reader_reads = reader_reads < 0 ? 1 : reader_reads + 1;
    static std::atomic<long> left{ setting("TROVANE_TEST_READ_FAIL", -1) };
    long have = left.load();
    if (have < 0)
        return __real_read(fd, buf, n);
    if (have == 0) {
        errno = EIO;
        return -1;
    }
    if (n > (size_t)have)
        n = (size_t)have;
    ssize_t got = __real_read(fd, buf, n);
    if (got > 0)
        left -= got;
    return got;
}

// The allocator, as glibc's is: each thread allocates from a heap of its
// own, and freeing or resizing a block takes the lock of the heap it came
// from. Linked with --wrap for the malloc family, the program's own
// allocations come here; with an overflow to inject, they note which
// thread made each block. The injected overflow happens inside an
// allocation, holding the worker's heap lock for good: from then on, the
// stopped worker allocating or freeing anything, another thread freeing or
// resizing one of its blocks, and the main thread allocating at all (which
// would wait where one heap serves every thread) would each wait for good,
// and end the run instead with a message and exit code 70.
extern "C" void *__real_malloc(size_t n);
extern "C" void *__real_calloc(size_t n, size_t size);
extern "C" void *__real_realloc(void *p, size_t n);
extern "C" void __real_free(void *p);

static int tracking(void)
{
    static const char *search = getenv("TROVANE_TEST_ALLOC_OVERFLOW");
    static const char *compile = getenv("TROVANE_TEST_COMPILE_OVERFLOW");
    return (search && *search) || (compile && *compile);
}

static pthread_mutex_t owners_lock = PTHREAD_MUTEX_INITIALIZER;
static std::unordered_map<const void *, pid_t> *owners;   // a block's thread
static std::atomic<pid_t> stopped{ 0 };                   // the worker that overflowed
static thread_local int overflow_next;

[[noreturn]] static void waits_for_good(const char *who)
{
    static const char head[] = "trovane_threads: after a worker's stack overflowed, ";
    ssize_t ignored = write(STDERR_FILENO, head, sizeof head - 1);
    ignored = write(STDERR_FILENO, who, strlen(who));
    ignored = write(STDERR_FILENO, "\n", 1);
    (void)ignored;
    _exit(70);
}

static void note_owner(const void *p, pid_t tid)
{
    pthread_mutex_lock(&owners_lock);
    if (!owners)
        owners = new std::unordered_map<const void *, pid_t>;
    (*owners)[p] = tid;
    pthread_mutex_unlock(&owners_lock);
}

// The thread that made block p (0: not one of the program's), which is
// forgotten.
static pid_t take_owner(const void *p)
{
    pid_t tid = 0;
    pthread_mutex_lock(&owners_lock);
    if (owners) {
        auto at = owners->find(p);
        if (at != owners->end()) {
            tid = at->second;
            owners->erase(at);
        }
    }
    pthread_mutex_unlock(&owners_lock);
    return tid;
}

static volatile int bottom = -1;   // never reached

// Recurses until the stack ends.
static int descend(int n)
{
    volatile char frame[1024];
    frame[0] = (char)n;
    if (n == bottom)
        return 0;
    return descend(n + 1) + frame[0];
}

// Checks that the calling thread may allocate or free now, and overflows
// its stack when the search armed it.
static void allocating(void)
{
    pid_t me = gettid();
    if (overflow_next) {
        overflow_next = 0;
        stopped = me;
        descend(0);
    }
    if (!stopped)
        return;
    if (me == stopped)
        waits_for_good("the stopped worker allocates or frees");
    if (me == main_thread)
        waits_for_good("the main thread allocates or frees");
}

// Checks that block p may be freed or resized; returns its thread.
static pid_t resizing(const void *p)
{
    pid_t tid = p ? take_owner(p) : 0;
    if (tid && tid == stopped)
        waits_for_good("a block of the stopped worker is freed or resized");
    return tid;
}

extern "C" void *__wrap_malloc(size_t n)
{
    if (reader_short())
        return 0;
    if (!tracking())
        return __real_malloc(n);
    allocating();
    void *p = __real_malloc(n);
    if (p)
        note_owner(p, gettid());
    return p;
}

extern "C" void *__wrap_calloc(size_t n, size_t size)
{
    if (!tracking())
        return __real_calloc(n, size);
    allocating();
    void *p = __real_calloc(n, size);
    if (p)
        note_owner(p, gettid());
    return p;
}

extern "C" void *__wrap_realloc(void *old, size_t n)
{
    if (reader_short())
        return 0;
    if (!tracking())
        return __real_realloc(old, n);
    allocating();
    pid_t tid = resizing(old);
    void *p = __real_realloc(old, n);
    if (p)
        note_owner(p, tid ? tid : gettid());   // a block stays in its heap
    else if (tid)
        note_owner(old, tid);
    return p;
}

extern "C" void __wrap_free(void *p)
{
    if (tracking() && p) {
        allocating();
        resizing(p);
    }
    __real_free(p);
}

// A search that, deep in the library, allocates: the allocation overflows
// the stack.
static void overflow_in_allocation(void)
{
    overflow_next = 1;
    void *volatile block = malloc(1);   // volatile: the compiler drops an unused block
    free(block);
}

// Linked with --wrap=rpl_re_search, the name re_search has in our regex.h.
extern "C" regoff_t __real_rpl_re_search(re_pattern_buffer *b, const char *s, regoff_t n,
                                         regoff_t start, regoff_t range, re_registers *regs);

extern "C" regoff_t __wrap_rpl_re_search(re_pattern_buffer *b, const char *s, regoff_t n,
                                         regoff_t start, regoff_t range, re_registers *regs)
{
    static const char *fail = getenv("TROVANE_TEST_SEARCH_FAIL");
    static const char *worker_fail = getenv("TROVANE_TEST_WORKER_FAIL");
    if (fail && *fail && memmem(s, (size_t)n, fail, strlen(fail)))
        return -2;
    static const char *alloc_overflow = getenv("TROVANE_TEST_ALLOC_OVERFLOW");
    int worker = off_main();
    if (worker_fail && *worker_fail && worker &&
        memmem(s, (size_t)n, worker_fail, strlen(worker_fail))) {
        note_fault('w');
        return -2;
    }
    if (alloc_overflow && *alloc_overflow && worker &&
        memmem(s, (size_t)n, alloc_overflow, strlen(alloc_overflow)))
        overflow_in_allocation();
    return __real_rpl_re_search(b, s, n, start, range, regs);
}

// Linked with --wrap=rpl_re_compile_pattern.
extern "C" const char *__real_rpl_re_compile_pattern(const char *pattern, size_t n,
                                                     re_pattern_buffer *b);

extern "C" const char *__wrap_rpl_re_compile_pattern(const char *pattern, size_t n,
                                                     re_pattern_buffer *b)
{
    static const char *overflow = getenv("TROVANE_TEST_COMPILE_OVERFLOW");
    if (overflow && *overflow && off_main())
        overflow_in_allocation();
    return __real_rpl_re_compile_pattern(pattern, n, b);
}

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
//
// What differs between the platforms (thread ids, ending the run, where
// the read faults go in, the fault log) is in settings_platform.h.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <atomic>
#include <thread>

#include "parallel.h"
#include "regexp.h"
#include "settings_platform.h"

static long setting(const char *name, long otherwise)
{
    const char *v = getenv(name);
    return v && *v ? atol(v) : otherwise;
}

// The main thread asks for the settings, before any worker starts.
static std::atomic<unsigned long> main_thread{ 0 };

// Nonzero on a thread of the threaded filter: a worker or the reader.
static int off_main(void)
{
    unsigned long main = main_thread;
    return main && test_thread_id() != main;
}

void get_thread_settings(thread_settings *s)
{
    main_thread = test_thread_id();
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
    append_to_test_log(log, what);
}

// The reader thread, once it read, and the reads it made; after
// TROVANE_TEST_READER_NO_MEMORY of them its allocations fail. Not
// thread_local: under Windows that allocates, and this runs inside the
// allocator.
static std::atomic<unsigned long> reader_thread{ 0 };
static std::atomic<long> reader_reads{ 0 };
static const long reader_reads_most = setting("TROVANE_TEST_READER_NO_MEMORY", -1);

// Nonzero when the calling thread is the reader and may no longer
// allocate.
static int reader_short(void)
{
    if (reader_reads_most < 0 || reader_reads < reader_reads_most ||
        test_thread_id() != reader_thread)
        return 0;
    note_fault('r');
    return 1;
}

// Bytes left to read before reading fails; -1: it never does, -2: not
// yet taken from the environment (at the first read, on the main thread).
static std::atomic<long> read_left{ -2 };

int read_must_fail(size_t *n)
{
    // The only thread but the main one that reads is the reader.
    if (off_main()) {
        reader_thread = test_thread_id();
        reader_reads++;
    }
    long have = read_left;
    if (have == -2) {
        read_left.compare_exchange_strong(have, setting("TROVANE_TEST_READ_FAIL", -1));
        have = read_left;
    }
    if (have < 0)
        return 0;
    if (*n > (size_t)have)
        *n = (size_t)have;
    return have == 0;
}

void count_read(long got)
{
    if (got > 0 && read_left >= 0)
        read_left -= got;
}

// The allocator, as the program's are (glibc's on the host, its own over
// the system's heaps on Windows): each thread allocates from a heap of
// its own, and freeing or resizing a block takes the lock of the heap it
// came from. Linked with --wrap for the malloc family, the program's own
// allocations come here; with an overflow to inject, they note which
// thread made each block. The injected overflow happens inside an
// allocation, holding the worker's heap lock for good: from then on, the
// stopped worker allocating or freeing anything, another thread freeing or
// resizing one of its blocks, and the main thread allocating at all (which
// would wait where one heap serves every thread) would each wait for good,
// and end the run instead with a message and exit code 70.
//
// Nothing here allocates: on Windows the C++ library and the thread
// library are linked in, and their allocations come back through the
// wrappers.
extern "C" void *__real_malloc(size_t n);
extern "C" void *__real_calloc(size_t n, size_t size);
extern "C" void *__real_realloc(void *p, size_t n);
extern "C" void __real_free(void *p);

// Set at the first call: a static set by its first caller would take the
// C++ library's lock for it, which may allocate.
static std::atomic<int> tracked{ -1 };

static int tracking(void)
{
    int t = tracked.load(std::memory_order_relaxed);
    if (t < 0) {
        const char *search = getenv("TROVANE_TEST_ALLOC_OVERFLOW");
        const char *compile = getenv("TROVANE_TEST_COMPILE_OVERFLOW");
        t = (search && *search) || (compile && *compile);
        tracked = t;
    }
    return t;
}

// A few threads, by id: those armed to overflow, those stopped.
#define SET_ROOM 64
struct thread_set {
    std::atomic<unsigned long> ids[SET_ROOM];
};

static void add_to(thread_set *s, unsigned long id)
{
    for (int i = 0; i < SET_ROOM; i++) {
        unsigned long none = 0;
        if (s->ids[i].compare_exchange_strong(none, id))
            return;
    }
    end_test_run("trovane_threads: too many threads to follow");
}

// Nonzero when id is in s; `drop` takes it out.
static int in_set(thread_set *s, unsigned long id, int drop)
{
    for (int i = 0; i < SET_ROOM; i++) {
        unsigned long was = id;
        if (drop ? s->ids[i].compare_exchange_strong(was, 0) : s->ids[i] == id)
            return 1;
    }
    return 0;
}

static thread_set armed, stopped;
static std::atomic<int> any_stopped{ 0 };

// Which thread made each of the program's blocks, in a table of fixed size
// (open addressing, linear probing), under a spin lock.
#define OWNER_SLOTS ((size_t)1 << 18)
struct owner_slot {
    const void *block;
    unsigned long thread;
};
static owner_slot owners[OWNER_SLOTS];
static size_t owners_used;
static std::atomic_flag owners_busy = ATOMIC_FLAG_INIT;

static void lock_owners(void)
{
    while (owners_busy.test_and_set(std::memory_order_acquire))
        std::this_thread::yield();
}

static void unlock_owners(void)
{
    owners_busy.clear(std::memory_order_release);
}

static size_t home_of(const void *p)
{
    return (size_t)(((uintptr_t)p >> 4) * 2654435761u) & (OWNER_SLOTS - 1);
}

static size_t find_slot(const void *p)
{
    size_t i = home_of(p);
    while (owners[i].block && owners[i].block != p)
        i = (i + 1) & (OWNER_SLOTS - 1);
    return i;
}

static void note_owner(const void *p, unsigned long tid)
{
    lock_owners();
    size_t i = find_slot(p);
    if (!owners[i].block) {
        if (++owners_used > OWNER_SLOTS / 2)
            end_test_run("trovane_threads: too many blocks to follow");
        owners[i].block = p;
    }
    owners[i].thread = tid;
    unlock_owners();
}

// The thread that made block p (0: not one of the program's), which is
// forgotten: the entries after it in its run move up into the gap.
static unsigned long take_owner(const void *p)
{
    lock_owners();
    size_t i = find_slot(p);
    unsigned long tid = owners[i].thread;
    if (owners[i].block) {
        owners_used--;
        for (size_t j = (i + 1) & (OWNER_SLOTS - 1); owners[j].block; j = (j + 1) & (OWNER_SLOTS - 1)) {
            size_t home = home_of(owners[j].block);
            // It stays when its home lies in the run after the gap.
            if (i < j ? (home > i && home <= j) : (home > i || home <= j))
                continue;
            owners[i] = owners[j];
            i = j;
        }
        owners[i] = owner_slot{ 0, 0 };
    }
    unlock_owners();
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
    unsigned long me = test_thread_id();
    if (in_set(&armed, me, 1)) {
        add_to(&stopped, me);
        any_stopped = 1;
        descend(0);
    }
    if (!any_stopped)
        return;
    if (in_set(&stopped, me, 0))
        end_test_run("trovane_threads: after a worker's stack overflowed, "
                     "the stopped worker allocates or frees");
    if (me == main_thread)
        end_test_run("trovane_threads: after a worker's stack overflowed, "
                     "the main thread allocates or frees");
}

// Checks that block p may be freed or resized; returns its thread.
static unsigned long resizing(const void *p)
{
    unsigned long tid = p ? take_owner(p) : 0;
    if (tid && any_stopped && in_set(&stopped, tid, 0))
        end_test_run("trovane_threads: after a worker's stack overflowed, "
                     "a block of the stopped worker is freed or resized");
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
        note_owner(p, test_thread_id());
    return p;
}

extern "C" void *__wrap_calloc(size_t n, size_t size)
{
    if (!tracking())
        return __real_calloc(n, size);
    allocating();
    void *p = __real_calloc(n, size);
    if (p)
        note_owner(p, test_thread_id());
    return p;
}

extern "C" void *__wrap_realloc(void *old, size_t n)
{
    if (reader_short())
        return 0;
    if (!tracking())
        return __real_realloc(old, n);
    allocating();
    unsigned long tid = resizing(old);
    void *p = __real_realloc(old, n);
    if (p)
        note_owner(p, tid ? tid : test_thread_id());   // a block stays in its heap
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
    add_to(&armed, test_thread_id());
    void *volatile block = malloc(1);   // volatile: the compiler drops an unused block
    free(block);
}

// Nonzero when the n bytes at s hold `text`, which is not empty. Each
// search of the rest of a long line asks it again, so it looks for the
// first byte with memchr (memmem is not everywhere).
static int holds(const char *s, size_t n, const char *text)
{
    size_t len = text ? strlen(text) : 0;
    if (!len)
        return 0;
    const char *end = s + n;
    for (const char *p = s; (size_t)(end - p) >= len; p++) {
        p = (const char *)memchr(p, text[0], (size_t)(end - p) - len + 1);
        if (!p)
            return 0;
        if (memcmp(p, text, len) == 0)
            return 1;
    }
    return 0;
}

// Linked with --wrap=rpl_re_search, the name re_search has in our regex.h.
extern "C" regoff_t __real_rpl_re_search(re_pattern_buffer *b, const char *s, regoff_t n,
                                         regoff_t start, regoff_t range, re_registers *regs);

extern "C" regoff_t __wrap_rpl_re_search(re_pattern_buffer *b, const char *s, regoff_t n,
                                         regoff_t start, regoff_t range, re_registers *regs)
{
    static const char *fail = getenv("TROVANE_TEST_SEARCH_FAIL");
    static const char *worker_fail = getenv("TROVANE_TEST_WORKER_FAIL");
    static const char *alloc_overflow = getenv("TROVANE_TEST_ALLOC_OVERFLOW");
    if (holds(s, (size_t)n, fail))
        return -2;
    int worker = off_main();
    if (worker && holds(s, (size_t)n, worker_fail)) {
        note_fault('w');
        return -2;
    }
    if (worker && holds(s, (size_t)n, alloc_overflow))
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

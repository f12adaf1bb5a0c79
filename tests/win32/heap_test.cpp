// The Windows program's malloc family (platform/win32/heap.cpp), linked in
// as the program links it: what each call gives back, blocks that come
// again from a thread's lists, and the heaps of the threads. A thread whose
// heap stays locked, as after an overflow of its stack inside the system's
// heap functions, must stop nobody else, while a block of its heap that
// another thread frees waits for its lock.
#include <windows.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static int failed;

static void expect(int ok, const char *what)
{
    if (!ok) {
        printf("FAIL %s\n", what);
        failed++;
    }
}

static int aligned(const void *p)
{
    return ((uintptr_t)p & 7) == 0;
}

// Sizes at the edges of the small classes (16 << k bytes, up to 4 KiB)
// and past them.
static const size_t sizes[] = { 0, 1, 15, 16, 17, 255, 256, 257, 4095, 4096, 4097, 100000, 1 << 20 };

static void check_sizes(void)
{
    for (size_t n : sizes) {
        unsigned char *p = (unsigned char *)malloc(n);
        expect(p && aligned(p), "malloc gives an aligned block");
        if (!p)
            continue;
        memset(p, 0xa5, n);
        // Growing keeps what the block held, to every size after it.
        for (size_t m : sizes) {
            if (m <= n)
                continue;
            unsigned char *q = (unsigned char *)realloc(p, m);
            expect(q && aligned(q), "realloc gives an aligned block");
            if (!q)
                break;
            size_t i = 0;
            while (i < n && q[i] == 0xa5)
                i++;
            expect(i == n, "realloc keeps the bytes");
            memset(q + n, 0xa5, m - n);
            p = q;
            n = m;
        }
        free(p);
    }
}

static void check_reuse(void)
{
    // A freed small block comes back from the thread's list: calloc must
    // still clear it.
    unsigned char *p = (unsigned char *)malloc(100);
    memset(p, 0xff, 100);
    free(p);
    unsigned char *q = (unsigned char *)calloc(10, 10);
    expect(q != 0, "calloc");
    int clear = 1;
    for (int i = 0; q && i < 100; i++)
        clear &= q[i] == 0;
    expect(clear, "calloc clears a block that comes again");
    free(q);
    // Volatile: the compiler knows these sizes are too large.
    volatile size_t half = (size_t)-1 / 2, most = (size_t)-1 - 4;
    errno = 0;
    expect(!calloc(half, 4) && errno == ENOMEM, "calloc's overflow is no memory");
    errno = 0;
    expect(!malloc(most) && errno == ENOMEM, "the largest malloc is no memory");
    void *r = malloc(5000);
    errno = 0;
    void *grown = realloc(r, most);
    expect(!grown && errno == ENOMEM, "the largest realloc is no memory");
    free(grown ? grown : r);
    expect(realloc(malloc(10), 0) == 0, "realloc to 0 frees");
    void *s = realloc(0, 20);
    expect(s && aligned(s), "realloc of null allocates");
    free(s);
}

// The heap that a thread's first allocation makes: the one that was not
// there before.
static HANDLE new_heap(HANDLE *before, DWORD had)
{
    HANDLE now[64];
    DWORD n = GetProcessHeaps(64, now);
    for (DWORD i = 0; i < n && i < 64; i++) {
        int seen = 0;
        for (DWORD j = 0; j < had; j++)
            seen |= now[i] == before[j];
        if (!seen)
            return now[i];
    }
    return 0;
}

struct locked_thread {
    HANDLE heap;          // its own, locked once it has allocated
    void *large;          // a block of that heap
    HANDLE locked, go_on;
};

static DWORD WINAPI hold_own_heap(void *arg)
{
    locked_thread *t = (locked_thread *)arg;
    HANDLE before[64];
    DWORD had = GetProcessHeaps(64, before);
    t->large = malloc(100000);
    t->heap = new_heap(before, had);
    if (t->heap)
        HeapLock(t->heap);
    SetEvent(t->locked);
    WaitForSingleObject(t->go_on, INFINITE);
    if (t->heap)
        HeapUnlock(t->heap);
    return 0;
}

static DWORD WINAPI allocate_some(void *)
{
    for (int i = 0; i < 1000; i++) {
        void *p = malloc(i % 2 ? 24 : 50000);
        void *q = realloc(p, 70000);
        free(q ? q : p);
    }
    return 0;
}

static DWORD WINAPI free_block(void *p)
{
    free(p);
    return 0;
}

// Runs fn on a thread; nonzero when it ended within ms milliseconds (the
// thread is then waited for).
static int ends_within(LPTHREAD_START_ROUTINE fn, void *arg, DWORD ms, HANDLE *thread)
{
    *thread = CreateThread(0, 0, fn, arg, 0, 0);
    return WaitForSingleObject(*thread, ms) == WAIT_OBJECT_0;
}

static void check_thread_heaps(void)
{
    locked_thread t = { 0, 0, CreateEventA(0, TRUE, FALSE, 0), CreateEventA(0, TRUE, FALSE, 0) };
    HANDLE holder = CreateThread(0, 0, hold_own_heap, &t, 0, 0);
    WaitForSingleObject(t.locked, INFINITE);
    expect(t.heap != 0, "a thread's first allocation makes a heap of its own");
    HANDLE others, freer;
    expect(ends_within(allocate_some, 0, 10000, &others),
           "threads allocate while another's heap is locked");
    expect(!ends_within(free_block, t.large, 300, &freer),
           "a block freed by another thread goes back to its own heap");
    SetEvent(t.go_on);
    expect(WaitForSingleObject(freer, 10000) == WAIT_OBJECT_0, "the free ends once the heap is unlocked");
    WaitForSingleObject(holder, 10000);
}

int main()
{
    check_sizes();
    check_reuse();
    check_thread_heaps();
    printf("%d checks failed\n", failed);
    fflush(stdout);
    // Threads may still wait on a locked heap: end at once.
    TerminateProcess(GetCurrentProcess(), failed != 0);
    return failed != 0;
}

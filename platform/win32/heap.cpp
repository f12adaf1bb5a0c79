// The program's malloc, free, realloc and calloc, in place of the C
// runtime's. The regex library allocates and frees a few small blocks in
// every search; the runtime takes the one lock of its heap for each,
// which made one thread several times slower than on Linux and threads
// that search at once wait on each other. Here each thread allocates from
// a heap of its own, as glibc's allocator does on the host, and small
// blocks, once freed, wait in lists of the thread that freed them, taken
// again without a lock. Freeing or resizing a block takes the lock of the
// heap it came from: a worker whose stack overflows inside the system's
// heap functions holds its own heap's lock for good, and no other thread
// waits on it (the threaded filter frees and resizes a worker's blocks on
// that worker alone).
//
// Nothing the C runtime allocates is freed here, or the reverse: the
// program frees only what it allocated itself.
#include <windows.h>
#include <errno.h>
#include <stdlib.h>
#include <string.h>

// Every block begins with its head, which keeps the data 8-byte aligned
// as the system heap's blocks are.
struct alignas(8) block_head {
    HANDLE heap;           // the heap it came from
    size_t size_class;
};

// Small blocks hold 16 << k data bytes for the class k, up to 4 KiB; the
// class after them stands for the large blocks.
#define SMALL_CLASSES 9
#define LARGE_CLASS SMALL_CLASSES
// Freed blocks a thread keeps of each class: enough for the searches of
// one line, which free what they allocated.
#define KEPT_PER_CLASS 64

struct free_block {
    free_block *next;
};

struct thread_lists {
    HANDLE heap;           // the thread's own
    free_block *first[SMALL_CLASSES];
    unsigned count[SMALL_CLASSES];
};

static HANDLE process_heap;
static DWORD lists_slot;
static volatile LONG ready;   // 0, 1 while made, 2 when the two above are set

// Sets process_heap and lists_slot once. The first call comes from the
// runtime's start-up, before any thread is made, but a later first caller
// would wait here for the one that sets them.
static void init_heap(void)
{
    if (InterlockedCompareExchange(&ready, 1, 0) == 0) {
        process_heap = GetProcessHeap();
        lists_slot = TlsAlloc();
        InterlockedExchange(&ready, 2);
    }
    while (ready != 2)
        Sleep(0);
}

// The calling thread's heap and lists, made at its first call; null when
// there is no room for them (its blocks then come from the process heap).
// A thread's heap and lists outlive it: its blocks may still be in use,
// and the threads of a run are started once.
static thread_lists *my_lists(void)
{
    if (ready != 2)
        init_heap();
    if (lists_slot == TLS_OUT_OF_INDEXES)
        return 0;
    thread_lists *l = (thread_lists *)TlsGetValue(lists_slot);
    if (l)
        return l;
    HANDLE own = HeapCreate(0, 0, 0);
    l = (thread_lists *)HeapAlloc(own ? own : process_heap, HEAP_ZERO_MEMORY, sizeof *l);
    if (!l) {
        if (own)
            HeapDestroy(own);
        return 0;
    }
    l->heap = own ? own : process_heap;
    TlsSetValue(lists_slot, l);
    return l;
}

static size_t class_of(size_t n)
{
    size_t k = 0;
    while (k < LARGE_CLASS && ((size_t)16 << k) < n)
        k++;
    return k;
}

static void *new_block(const thread_lists *l, size_t size_class, size_t n)
{
    size_t data = size_class < LARGE_CLASS ? (size_t)16 << size_class : n;
    HANDLE heap = l ? l->heap : process_heap;
    block_head *h = data <= (size_t)-1 - sizeof *h ? (block_head *)HeapAlloc(heap, 0, sizeof *h + data)
                                                   : 0;
    if (!h) {
        errno = ENOMEM;
        return 0;
    }
    h->heap = heap;
    h->size_class = size_class;
    return h + 1;
}

static block_head *head_of(void *p)
{
    return (block_head *)p - 1;
}

extern "C" void *malloc(size_t n)
{
    thread_lists *l = my_lists();
    size_t k = class_of(n);
    if (l && k < LARGE_CLASS && l->first[k]) {
        free_block *b = l->first[k];
        l->first[k] = b->next;
        l->count[k]--;
        return b;
    }
    return new_block(l, k, n);
}

extern "C" void free(void *p)
{
    if (!p)
        return;
    block_head *h = head_of(p);
    size_t k = h->size_class;
    thread_lists *l = k < LARGE_CLASS ? my_lists() : 0;
    if (l && l->count[k] < KEPT_PER_CLASS) {
        free_block *b = (free_block *)p;
        b->next = l->first[k];
        l->first[k] = b;
        l->count[k]++;
        return;
    }
    HeapFree(h->heap, 0, h);
}

extern "C" void *calloc(size_t count, size_t size)
{
    if (size && count > (size_t)-1 / size) {
        errno = ENOMEM;
        return 0;
    }
    void *p = malloc(count * size);
    if (p)
        memset(p, 0, count * size);
    return p;
}

// As the C runtime's: a size of 0 frees the block and gives null.
extern "C" void *realloc(void *p, size_t n)
{
    if (!p)
        return malloc(n);
    if (!n) {
        free(p);
        return 0;
    }
    block_head *h = head_of(p);
    if (h->size_class < LARGE_CLASS) {
        size_t room = (size_t)16 << h->size_class;
        if (n <= room)
            return p;
        void *q = malloc(n);
        if (!q)
            return 0;
        memcpy(q, p, room);
        free(p);
        return q;
    }
    block_head *moved = n <= (size_t)-1 - sizeof *h
                            ? (block_head *)HeapReAlloc(h->heap, 0, h, sizeof *h + n)
                            : 0;
    if (!moved) {
        errno = ENOMEM;
        return 0;
    }
    return moved + 1;
}

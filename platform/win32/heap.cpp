// The program's malloc, free, realloc and calloc, in place of the C
// runtime's. The regex library allocates and frees a few small blocks in
// every search; the runtime takes the system heap's lock for each, which
// made one thread several times slower than on Linux and threads that
// search at once wait on each other. Here small blocks, once freed, wait
// in lists of the thread that freed them and are taken again without a
// lock; larger ones, and whatever the lists cannot hold, go to the
// process heap.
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
    free_block *first[SMALL_CLASSES];
    unsigned count[SMALL_CLASSES];
};

static HANDLE heap;
static DWORD lists_slot;
static volatile LONG ready;   // 0, 1 while made, 2 when heap and slot are set

// Sets heap and lists_slot once. The first call comes from the runtime's
// start-up, before any thread is made, but a later first caller would
// wait here for the one that sets them.
static void init_heap(void)
{
    if (InterlockedCompareExchange(&ready, 1, 0) == 0) {
        heap = GetProcessHeap();
        lists_slot = TlsAlloc();
        InterlockedExchange(&ready, 2);
    }
    while (ready != 2)
        Sleep(0);
}

// The calling thread's lists, made at its first call; null when there is
// no room for them (its blocks then go to the heap).
static thread_lists *my_lists(void)
{
    if (ready != 2)
        init_heap();
    if (lists_slot == TLS_OUT_OF_INDEXES)
        return 0;
    // A thread's lists outlive it: the program's threads run to its end.
    thread_lists *l = (thread_lists *)TlsGetValue(lists_slot);
    if (!l) {
        l = (thread_lists *)HeapAlloc(heap, HEAP_ZERO_MEMORY, sizeof *l);
        if (l)
            TlsSetValue(lists_slot, l);
    }
    return l;
}

static size_t class_of(size_t n)
{
    size_t k = 0;
    while (k < LARGE_CLASS && ((size_t)16 << k) < n)
        k++;
    return k;
}

static void *new_block(size_t size_class, size_t n)
{
    size_t data = size_class < LARGE_CLASS ? (size_t)16 << size_class : n;
    if (data > (size_t)-1 - sizeof(block_head)) {
        errno = ENOMEM;
        return 0;
    }
    block_head *h = (block_head *)HeapAlloc(heap, 0, sizeof *h + data);
    if (!h) {
        errno = ENOMEM;
        return 0;
    }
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
    return new_block(k, n);
}

extern "C" void free(void *p)
{
    if (!p)
        return;
    size_t k = head_of(p)->size_class;
    thread_lists *l = k < LARGE_CLASS ? my_lists() : 0;
    if (l && l->count[k] < KEPT_PER_CLASS) {
        free_block *b = (free_block *)p;
        b->next = l->first[k];
        l->first[k] = b;
        l->count[k]++;
        return;
    }
    HeapFree(heap, 0, head_of(p));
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
    if (n > (size_t)-1 - sizeof *h) {
        errno = ENOMEM;
        return 0;
    }
    block_head *moved = (block_head *)HeapReAlloc(heap, 0, h, sizeof *h + n);
    if (!moved) {
        errno = ENOMEM;
        return 0;
    }
    return moved + 1;
}

/* The heap: first fit over the blocks between the end of the data and the
   stack guard, and over the arenas that dos_heap_extend adds above it in
   flat mode, with neighbouring free blocks merged as the search passes
   them. One chain of blocks runs through every arena: the gap between two
   arenas is a used block that is never freed. Every block begins with an
   8-byte header whose tag is checked, and so is the stack guard: damage
   ends the program. */
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "dosrt.h"

extern char __heap_start[], __heap_end[];

struct block {
    uint32_t size;      /* bytes of the block, header included; a multiple of 4 */
    uint32_t tag;       /* TAG_FREE or TAG_USED: a wrong tag stops the program */
};

#define TAG_FREE 0xf4ee
#define TAG_USED 0xa11c
#define HEADER ((unsigned)sizeof(struct block))
#define MIN_SPLIT 8u

static struct block *first;      /* null until the first call */
static struct block *limit;      /* the end of the heap; room for one header is left behind it */
static struct block *rover;      /* no free block lies before it */

static struct block *next_of(struct block *b)
{
    return (struct block *)((char *)b + b->size);
}

static void start_heap(void)
{
    first = rover = limit = (struct block *)(((uintptr_t)__heap_start + 3) & ~(uintptr_t)3);
    dos_heap_extend(first, __heap_end);
}

void dos_heap_extend(void *from, void *to)
{
    if (!first)
        start_heap();
    struct block *b = (struct block *)(((uintptr_t)from + 3) & ~(uintptr_t)3);
    struct block *end = (struct block *)(((uintptr_t)to & ~(uintptr_t)3) - HEADER);
    if (b < limit || end <= b + 1)
        return;
    if (b > limit) {
        limit->size = (uint32_t)((char *)b - (char *)limit);
        limit->tag = TAG_USED;
    }
    b->size = (uint32_t)((char *)end - (char *)b);
    b->tag = TAG_FREE;
    limit = end;
}

static void check(const struct block *b)
{
    if (b->tag != TAG_FREE && b->tag != TAG_USED)
        dos_fatal("heap damaged");
}

/* Joins the free blocks that follow b to it. */
static void absorb_free(struct block *b)
{
    for (;;) {
        struct block *n = next_of(b);
        if (n >= limit)
            break;
        check(n);
        if (n->tag != TAG_FREE)
            break;
        b->size += n->size;
    }
    if (rover > b && rover < next_of(b))
        rover = b;
}

/* Cuts b down to `size` bytes when enough is left over for a free block. */
static void split(struct block *b, uint32_t size)
{
    if (b->size - size < MIN_SPLIT)
        return;
    struct block *rest = (struct block *)((char *)b + size);
    rest->size = b->size - size;
    rest->tag = TAG_FREE;
    b->size = size;
}

/* The block size for n bytes of data, or 0 when no block can be that big. */
static uint32_t block_size(size_t n)
{
    if (n > 0x7ffffff0u)
        return 0;
    return ((uint32_t)n + HEADER + 3) & ~3u;
}

void *malloc(size_t n)
{
    dos_check_stack();
    if (!first)
        start_heap();
    uint32_t size = block_size(n);
    if (!size)
        return 0;
    int all_used = 1;
    for (struct block *b = rover; b < limit; b = next_of(b)) {
        check(b);
        if (b->tag != TAG_FREE)
            continue;
        if (all_used)
            rover = b;
        all_used = 0;
        absorb_free(b);
        if (b->size < size)
            continue;
        split(b, size);
        b->tag = TAG_USED;
        return b + 1;
    }
    if (all_used)
        rover = limit;
    return 0;
}

void free(void *p)
{
    if (!p)
        return;
    struct block *b = (struct block *)p - 1;
    dos_check_stack();
    if (b->tag != TAG_USED)
        dos_fatal("heap damaged");
    b->tag = TAG_FREE;
    if (b < rover)
        rover = b;
}

void *calloc(size_t count, size_t size)
{
    if (size && count > (size_t)-1 / size)
        return 0;
    void *p = malloc(count * size);
    if (p)
        memset(p, 0, count * size);
    return p;
}

void *realloc(void *p, size_t n)
{
    if (!p)
        return malloc(n);
    struct block *b = (struct block *)p - 1;
    dos_check_stack();
    if (b->tag != TAG_USED)
        dos_fatal("heap damaged");
    uint32_t size = block_size(n);
    if (!size)
        return 0;
    absorb_free(b);     /* grows in place where the next blocks are free */
    if (b->size >= size) {
        split(b, size);
        struct block *rest = next_of(b);
        if (rest < limit && rest->tag == TAG_FREE && rest < rover)
            rover = rest;
        return p;
    }
    void *q = malloc(n);
    if (!q)
        return 0;
    memcpy(q, p, b->size - HEADER);
    free(p);
    return q;
}

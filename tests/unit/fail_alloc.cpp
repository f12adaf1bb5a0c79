#include <stddef.h>

#include "fail_alloc.h"

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_realloc(void *, size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void __libc_free(void *);

static long budget = -1;
static long only = -1;
static long live;

void fail_alloc_after(long n) { budget = n; }
void fail_alloc_only(long n) { only = n; }
long live_blocks(void) { return live; }

static bool may_allocate(void)
{
    if (only >= 0 && only-- == 0)
        return false;
    if (budget == 0)
        return false;
    if (budget > 0)
        budget--;
    return true;
}

extern "C" void *malloc(size_t n)
{
    void *p = may_allocate() ? __libc_malloc(n) : nullptr;
    if (p)
        live++;
    return p;
}

extern "C" void *calloc(size_t n, size_t size)
{
    void *p = may_allocate() ? __libc_calloc(n, size) : nullptr;
    if (p)
        live++;
    return p;
}

extern "C" void *realloc(void *old, size_t n)
{
    if (!may_allocate())
        return nullptr;
    void *p = __libc_realloc(old, n);
    if (p && !old)
        live++;
    return p;
}

extern "C" void free(void *p)
{
    if (p)
        live--;
    __libc_free(p);
}

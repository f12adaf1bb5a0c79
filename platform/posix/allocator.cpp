// The memory allocator fitted to the process's limits.
#include <malloc.h>
#include <sys/resource.h>

#include "allocator.h"

// Blocks of this size and more are mapped each of its own.
#define MAPPED_BLOCK ((int)1 << 20)

void fit_allocator(void)
{
    // glibc raises its threshold for mapping a block of its own to the
    // size of each such block freed, after which the next ones come from
    // the arena of the thread that asks, and stay with it once freed: the
    // workers that each took a long line would keep one each. A fixed
    // threshold gives a long line's memory back to the system when it is
    // freed.
    mallopt(M_MMAP_THRESHOLD, MAPPED_BLOCK);

    // glibc gives each further thread an arena of its own, which first
    // reserves 64 MiB of address space. Under an address-space limit that
    // reservation fails, and malloc then maps every block by itself and
    // tries the reservation again at each call: one arena, grown in place,
    // keeps it fast.
    struct rlimit lim;
    if (getrlimit(RLIMIT_AS, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
        mallopt(M_ARENA_MAX, 1);
}

// The memory allocator fitted to the process's limits.
#include <malloc.h>
#include <sys/resource.h>

#include "allocator.h"

void fit_allocator(void)
{
    // glibc gives each further thread an arena of its own, which first
    // reserves 64 MiB of address space. Under an address-space limit that
    // reservation fails, and malloc then maps every block by itself and
    // tries the reservation again at each call: one arena, grown in place,
    // keeps it fast.
    struct rlimit lim;
    if (getrlimit(RLIMIT_AS, &lim) == 0 && lim.rlim_cur != RLIM_INFINITY)
        mallopt(M_ARENA_MAX, 1);
}

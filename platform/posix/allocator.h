// The memory allocator fitted to the process's limits.
#ifndef TROVANE_ALLOCATOR_H
#define TROVANE_ALLOCATOR_H

// Sets the allocator up for the limits the process runs under. Call it
// before any thread is started.
void fit_allocator(void);

#endif

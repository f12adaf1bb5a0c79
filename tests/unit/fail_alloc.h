// Replaces the process's malloc family so a test can make the n-th
// allocation from now fail and count the blocks still held.
#ifndef FAIL_ALLOC_H
#define FAIL_ALLOC_H

#include <stddef.h>

// Lets `n` more allocations succeed, then fails every one; -1 never fails.
void fail_alloc_after(long n);
// Fails only the allocation `n` from now (0: the next one).
void fail_alloc_only(long n);
// Fails every allocation or resize of more than `n` bytes; 0 lifts it.
void fail_alloc_above(size_t n);
// Calls of malloc, calloc and realloc since the program started.
long alloc_calls(void);
// Blocks allocated and not yet released since the program started.
long live_blocks(void);

#endif

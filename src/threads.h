// What the threaded filter asks of a platform that has threads: starting
// one, running pattern work that may overflow its stack, counting the
// cores, and telling what kind of input a stream reads.
#ifndef TROVANE_THREADS_H
#define TROVANE_THREADS_H

#include <stddef.h>
#include <stdio.h>

enum { INPUT_OTHER, INPUT_FILE, INPUT_PIPE };

// The kind of input fp reads; for a regular file *size is its length.
int input_kind(FILE *fp, long long *size);

// Nonzero when a pipe fp has bytes to read at once.
int input_waiting(FILE *fp);

// Where standard output is a pipe, makes it hold at least n bytes, as far
// as the system lets it: the writer then waits less often on the reader.
void widen_output_pipe(size_t n);

// The processors this process may run on, and no more than a CPU quota
// of the system allows (on the host, its control groups').
int usable_cores(void);

// Runs fn(arg) on a new thread with a stack as deep and as guarded as the
// program's own (platform_api.h), for pattern work on arguments of at
// most `longest` bytes. Returns 0, or 1 when no thread could be started.
int start_thread(void (*fn)(void *), void *arg, size_t longest);

// Runs fn(arg) on a new thread that does no pattern work, on a small
// stack. Returns 0, or 1 when no thread could be started.
int start_small_thread(void (*fn)(void *), void *arg);

// Waits until the thread that start_thread started for `arg` is gone,
// and gives back what it held (its stack). REQUIRES: its fn is returning,
// waiting on nothing more.
void reclaim_thread(void *arg);

// The address space this process may still map: its limit less what it
// maps now; (size_t)-1 when no limit is known.
size_t address_space_left(void);

// Runs fn(arg), pattern work on a thread that start_thread started.
// Returns 0 when fn returned, or 1 when the thread's stack overflowed
// inside it. After 1, fn's frames are gone and any lock that its callees
// held (the memory allocator's, the regex library's) may stay held for
// good: the thread may take only locks that no pattern work takes, must
// neither allocate nor free memory, and must never end.
int run_stoppable(void (*fn)(void *), void *arg);

// Blocks the calling thread for good, taking no lock and allocating
// nothing: where a thread that run_stoppable stopped ends up.
[[noreturn]] void wait_for_good(void);

#endif

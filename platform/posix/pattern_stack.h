// Host layer for pattern work: threads with a stack deep enough for the
// regex library (platform_api.h gives the size), and a stack overflow
// that remains turned into MSG_STACK_OVERFLOW and exit code 2.
//
// A worker thread that compiles or searches gets the same protection:
//  1. create it with the attributes of pattern_thread_attr(&attr, longest),
//     longest being the length of the longest argument (the pattern's
//     bound): a stack of pattern_stack_size(longest) bytes with a guard
//     of PATTERN_GUARD_BYTES below it;
//  2. call guard_thread() first in the thread, since the alternate signal
//     stack that the overflow handler runs on belongs to one thread, and
//     unguard_thread() last. The first call installs the handler, which
//     serves every thread.
// The handler flushes standard output before it writes the message, so
// what was written stays written. A thread that must not end the process
// so (a worker whose output waits to be written in order) names a place
// to jump to instead, with escape_overflow_to.
#ifndef TROVANE_PATTERN_STACK_H
#define TROVANE_PATTERN_STACK_H

#include <pthread.h>
#include <setjmp.h>
#include <stddef.h>

// Unmapped room below each stack: a frame larger than this could step
// over it into other memory without a fault.
#define PATTERN_GUARD_BYTES ((size_t)1 << 20)

// Initialises `attr` for a thread that does pattern work. Returns 0, or
// an error number.
int pattern_thread_attr(pthread_attr_t *attr, size_t longest);

// Gives the calling thread its alternate signal stack and notes where its
// stack ends; installs the handler at the first call. Returns 0, or 1 when
// there is no memory for it (the thread then runs unguarded: an overflow
// ends the process by the signal).
int guard_thread(void);

// From now on an overflow of the calling thread's guarded stack jumps to
// `back` (made by sigsetjmp(back, 1)) with the value 1; null: it ends the
// process again. The jump leaves the frames below `back` as they were,
// with whatever locks they held.
void escape_overflow_to(sigjmp_buf *back);

// Releases what guard_thread took. REQUIRES: the thread is done with
// pattern work.
void unguard_thread(void);

#endif

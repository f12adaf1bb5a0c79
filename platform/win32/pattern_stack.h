// Windows layer for pattern work: a thread's overflow handler runs on the
// stack that overflowed, in the room that guard_stack keeps below the
// guard page. One handler, installed by run_guarded, serves every thread:
// it flushes standard output, writes MSG_STACK_OVERFLOW and ends the
// process with exit code 2, unless the thread named a place to jump to.
#ifndef TROVANE_PATTERN_STACK_H
#define TROVANE_PATTERN_STACK_H

#include <setjmp.h>

// Keeps room on the calling thread's stack for the handler of its
// overflow. Call it first in a thread that does pattern work.
void guard_stack(void);

// From now on an overflow of the calling thread's stack makes setjmp(back)
// return 1; null: it ends the process again. The frames below `back` are
// left as they were, with whatever locks they held.
void escape_overflow_to(jmp_buf *back);

#endif

// What the threaded filter asks of a platform that has threads: starting
// one, counting the cores, and telling what kind of input a stream reads.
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

// The processors this process may run on.
int usable_cores(void);

// Runs fn(arg) on a new thread with a stack as deep and as guarded as the
// program's own (platform_api.h), for pattern work on arguments of at
// most `longest` bytes. Returns 0, or 1 when no thread could be started.
int start_thread(void (*fn)(void *), void *arg, size_t longest);

#endif

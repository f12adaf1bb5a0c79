// Filtering one large input over worker threads, its output in input
// order. The host build has the threads; the other builds link a plain
// twin that always declines, which keeps them small.
#ifndef TROVANE_PARALLEL_H
#define TROVANE_PARALLEL_H

#include <stddef.h>
#include <stdio.h>

#include "filter.h"

// filter_threaded did not take the input.
enum { THREADS_DECLINED = 2 };

// Filters the input fp over threads when that pays and the input can be
// cut at line ends (a regular file or a pipe), writing exactly what the
// plain line loop writes, in the same order; `job` is the calling thread's.
// Returns THREADS_DECLINED having read nothing. Else, once all output
// before it is written: LINE_END; or what ends the input where the plain
// loop would meet it (LINE_CANNOT_READ, LINE_TOO_LONG, LINE_READ_NO_MEMORY,
// LINE_OVER_LIMIT, LINE_SEARCH_NO_MEMORY, LINE_DAMAGED_MATCH); or
// LINE_STACK_OVERFLOW when a
// worker's stack overflowed, at the line where it did (after that nothing
// more may be allocated: the caller ends the run). Sets *matched when a
// line matched.
int filter_threaded(const filter_job *job, FILE *fp, const char *label, int *matched);

// How the threads are used; in a file of its own, which a test build
// replaces to reach small chunks and any number of threads.
struct thread_settings {
    int threads;      // worker threads; 1 or less: none
    size_t chunk;     // bytes of input a chunk holds at least, but for the last
    long long least;  // smaller regular files stay on one thread
};
void get_thread_settings(thread_settings *s);

#endif

#include "parallel.h"
#include "threads.h"

// Past this many workers the bench gains nothing more on this machine:
// the writer and the pipe behind it set the pace.
#define MOST_THREADS 16

void get_thread_settings(thread_settings *s)
{
    int cores = usable_cores();
    s->threads = cores < MOST_THREADS ? cores : MOST_THREADS;
    s->chunk = 256 << 10;
    s->least = 2 * (long long)s->chunk;
}

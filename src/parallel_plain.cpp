// The plain twin of the threaded filter: every input takes the line loop.
#include "parallel.h"

int filter_threaded(const filter_job *, FILE *, const char *, int *)
{
    return THREADS_DECLINED;
}

// The threaded filter's policy: which patterns and inputs go over the
// threads, and how the run of an input begins. The pool, the chunk reader
// and the ordered writer are files of their own (pool.h tells how they
// meet).
#include "pool.h"
#include "threads.h"

static pool *the_pool;

// The pool of the run, made at the first input that may use it; null when
// threads do not pay here or memory is short.
static pool *pool_for(const filter_job *job)
{
    static int tried;
    if (tried)
        return the_pool;
    tried = 1;
    thread_settings set;
    get_thread_settings(&set);
    if (set.threads > 1)
        the_pool = make_pool(job, &set);
    return the_pool;
}

int filter_threaded(const filter_job *job, FILE *fp, const char *label, int *matched)
{
    long long size = 0;
    int kind = input_kind(fp, &size);
    pool *p = kind == INPUT_OTHER ? 0 : pool_for(job);
    if (!p || (kind == INPUT_FILE && size < p->set.least))
        return THREADS_DECLINED;
    start_reading(p, fp, kind == INPUT_PIPE);
    {
        std::lock_guard<std::mutex> hold(p->lock);
        p->next_take = 0;
        p->first_match = (unsigned long)-1;
    }
    chunk *first = slot_of(p, 0);
    read_next(p, first, 0);
    // A pipe that ends within the first chunk is small.
    if (first->ends != LINE_OK)
        return filter_alone(p, first, label, matched);
    // Not free, or the reader would take its slot before it is out.
    {
        std::lock_guard<std::mutex> hold(p->lock);
        first->state = SLOT_TAKEN;
    }
    start_workers(p);
    if (start_thread(read_input_chunks, p, 0)) {
        {
            std::lock_guard<std::mutex> hold(p->lock);
            first->state = SLOT_FREE;
        }
        return filter_alone(p, first, label, matched);
    }
    let_workers_begin(p);
    {
        std::lock_guard<std::mutex> hold(p->lock);
        first->seq = 0;
        first->state = SLOT_READY;
        p->work.notify_one();
    }
    return write_in_order(p, label, matched);
}

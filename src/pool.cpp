// The threaded filter's pool: worker threads that take the chunks in
// turn and filter each into a record of their own.
//
// A worker that meets an error of pattern work (no memory for a search or
// for what goes out) hands its chunk back at the line under way and
// retires: it frees what it holds once its records are written, and the
// main thread filters the rest of the chunk itself, where the error, if it
// comes again, ends the run as it would on one thread. A worker whose
// stack overflows cannot return from where it was: it marks its chunk as
// stopped at that line and waits for good, freeing nothing. The workers'
// stacks are as deep as the main thread's, so the run ends there as it
// would on one thread.
#include <stdlib.h>
#include <string.h>

#include <new>

#include "platform.h"
#include "pool.h"
#include "threads.h"

pool *make_pool(const filter_job *job, const thread_settings *set)
{
    pool *p = new (std::nothrow) pool();
    if (!p)
        return 0;
    p->job = *job;
    p->set = *set;
    size_t pattern = strlen(job->pattern), tmpl = strlen(job->tmpl);
    p->longest = pattern > tmpl ? pattern : tmpl;
    p->block = LINE_BLOCK;
    while (p->block < set->chunk)
        p->block *= 2;
    p->nslots = SLOTS_PER_WORKER * set->threads + 2;
    p->slots = (chunk *)calloc((size_t)p->nslots, sizeof *p->slots);
    p->workers = (worker *)calloc((size_t)set->threads, sizeof *p->workers);
    if (!p->slots || !p->workers) {
        free(p->slots);
        free(p->workers);
        delete p;
        return 0;
    }
    for (int i = 0; i < set->threads; i++) {
        worker *w = &p->workers[i];
        w->p = p;
        w->job = *job;
        w->job.prog = 0;   // each makes its own
        w->job.fast = 0;
    }
    return p;
}

// Compiles the worker's own copy of the pattern, and makes its shortcuts,
// so that what its searches allocate and resize is its own. Pattern work.
static void make_means(void *arg)
{
    worker *w = (worker *)arg;
    const char *error;
    w->job.prog = my_regcomp(w->job.pattern, &error);
    if (w->job.prog)
        w->job.fast = shortcuts_make(w->job.prog, w->job.pattern, w->job.tmpl);
}

static void free_means(worker *w)
{
    shortcuts_free(w->job.fast);
    my_regfree(w->job.prog);
    free(w->sink.line.data);
    for (int i = 0; i < SLOTS_PER_WORKER; i++)
        free_out(&w->outs[i].rec);
}

// A record of w's that holds nothing to be written, or null.
static worker_out *free_out_of(worker *w)
{
    for (int i = 0; i < SLOTS_PER_WORKER; i++)
        if (!w->outs[i].held)
            return &w->outs[i];
    return 0;
}

// Waits for a record of w's to be free and then for the next chunk, which
// it takes with the record when the chunk is needed. Every worker that
// waits for a chunk has a record, so one wake-up per chunk is enough.
static chunk *take_chunk(pool *p, worker *w)
{
    std::unique_lock<std::mutex> hold(p->lock);
    p->kept.wait(hold, [w] { return free_out_of(w) != 0; });
    p->work.wait(hold, [p] {
        chunk *next = slot_of(p, p->next_take);
        return next->state == SLOT_READY && next->seq == p->next_take;
    });
    chunk *c = slot_of(p, p->next_take++);
    c->state = SLOT_TAKEN;
    if (chunk_needed(p, c)) {
        c->out = free_out_of(w);
        c->out->held = 1;
    }
    return c;
}

struct filter_task {
    worker *w;
    chunk *c;
    line_reader rd;
    int result;
};

// Filters t->c into the record it holds. Pattern work.
static void filter_chunk(void *arg)
{
    filter_task *t = (filter_task *)arg;
    worker *w = t->w;
    chunk *c = t->c;
    reader_over(&t->rd, c->data, c->n);
    start_out(&w->sink, &c->out->rec, c->data, 4 * w->p->set.chunk);
    t->result = filter_lines(&w->job, &t->rd, &w->sink);
}

// Hands the filtered chunk to the main thread. Returns nonzero when the
// worker failed on it and takes no more.
static int hand_in(pool *p, const filter_task *t)
{
    chunk *c = t->c;
    int failed = t->result < LINE_END;
    std::lock_guard<std::mutex> hold(p->lock);
    c->matched = c->out && t->w->sink.matched;
    c->stopped = failed ? t->result : 0;
    c->again = t->rd.pos;
    if (c->matched && c->seq < p->first_match)
        p->first_match = c->seq;   // held: the lowest stays
    c->state = SLOT_DONE;
    if (failed)
        p->live--;
    p->done.notify_all();
    return failed;
}

// Frees what w holds once the main thread has written its records.
static void retire(pool *p, worker *w)
{
    {
        std::unique_lock<std::mutex> hold(p->lock);
        p->kept.wait(hold, [w] {
            for (int i = 0; i < SLOTS_PER_WORKER; i++)
                if (w->outs[i].held)
                    return false;
            return true;
        });
    }
    free_means(w);
}

// After an overflow of the worker's stack, while it made its means (c
// null) or filtered c at byte `at`: tells the main thread, and waits for
// good. Nothing here allocates or frees (a condition variable's first
// wait may, under Windows).
[[noreturn]] static void stop(pool *p, const worker *w, chunk *c, size_t at)
{
    {
        std::lock_guard<std::mutex> hold(p->lock);
        if (c) {
            c->matched = w->sink.matched;
            c->stopped = LINE_STACK_OVERFLOW;
            c->again = at;
            c->state = SLOT_DONE;
        } else {
            p->overflowed = 1;
        }
        p->live--;
        p->done.notify_all();
    }
    wait_for_good();
}

// Tells the main thread that w made its means, or could not. Returns
// nonzero when it made them.
static int made(pool *p, worker *w)
{
    if (w->job.prog)
        return 1;
    std::lock_guard<std::mutex> hold(p->lock);
    p->live--;
    p->done.notify_all();
    return 0;
}

// A worker thread: takes the chunks in turn until it fails on one.
static void work(void *arg)
{
    worker *w = (worker *)arg;
    pool *p = w->p;
    {
        // Pattern work begins once the main thread has started the
        // threads, which allocates: it then never waits on a worker stopped
        // inside the allocator.
        std::unique_lock<std::mutex> hold(p->lock);
        p->done.wait(hold, [p] { return p->all_started; });
    }
    if (run_stoppable(make_means, w))
        stop(p, w, 0, 0);
    if (!made(p, w))
        return;   // my_regcomp kept nothing: the thread ends
    for (;;) {
        filter_task t = { w, take_chunk(p, w), {}, LINE_END };
        if (t.c->out && run_stoppable(filter_chunk, &t))
            stop(p, w, t.c, t.rd.pos);
        if (hand_in(p, &t)) {
            retire(p, w);
            return;
        }
    }
}

void start_workers(pool *p)
{
    if (p->started)
        return;
    p->started = 1;
    widen_output_pipe(4 * p->set.chunk);
    for (int i = 0; i < p->set.threads; i++) {
        std::lock_guard<std::mutex> hold(p->lock);
        if (start_thread(work, &p->workers[i], p->longest))
            break;
        p->live++;
    }
}

void let_workers_begin(pool *p)
{
    std::lock_guard<std::mutex> hold(p->lock);
    p->all_started = 1;
    p->done.notify_all();
}

// The threaded filter's pool: worker threads that take the chunks in
// turn and filter each into a record of their own.
//
// A worker that meets an error of pattern work (no memory for a search or
// for what goes out) hands its chunk back at the line under way and
// retires: it frees what it holds once its records are written, and the
// main thread filters the rest of the chunk itself. Where the error comes
// again there, the main thread sends all workers away (each frees what it
// holds and ends) and tries once more, as one thread alone; only then
// does the error end the run. A worker whose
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

// What a worker may take beside its stack and its share of the chunks:
// the guard below the stack, its compiled pattern and its shortcuts.
#define WORKER_SLACK ((size_t)2 << 20)

// What the chunks in flight and their output may hold, however few the
// slots: several long lines, which are then filtered side by side.
#define IN_FLIGHT_BYTES ((size_t)64 << 20)

// The workers of p that `left` bytes of address space hold, keeping half
// of it for the main thread, which may need as much as one thread alone.
static int workers_that_fit(const pool *p, size_t left)
{
    size_t each = pattern_stack_size(p->longest) + WORKER_SLACK +
                  SLOTS_PER_WORKER * (p->block + keep_bytes(p));
    size_t fit = left / 2 / each;
    return fit < (size_t)p->set.threads ? (int)fit : p->set.threads;
}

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
    size_t left = address_space_left();
    p->set.threads = workers_that_fit(p, left);
    if (p->set.threads < 2) {
        delete p;
        return 0;
    }
    set = &p->set;
    p->nslots = SLOTS_PER_WORKER * set->threads + 2;
    p->room_bytes = left / 4 < IN_FLIGHT_BYTES ? left / 4 : IN_FLIGHT_BYTES;
    if (p->room_bytes < (size_t)p->nslots * p->block)
        p->room_bytes = (size_t)p->nslots * p->block;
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

// A record of w's that holds nothing to be written, or null.
static worker_out *free_out_of(worker *w)
{
    for (int i = 0; i < SLOTS_PER_WORKER; i++)
        if (!w->outs[i].held)
            return &w->outs[i];
    return 0;
}

// Nonzero when w holds a long line's memory that it may free: in its
// line, or in a record that no chunk holds, which *free_now then tells.
// Under the lock: only w sets `held`, so a record seen free stays free.
static int holds_grown(const worker *w, size_t keep, int *free_now)
{
    int grown = w->sink.line.cap > keep;
    for (int i = 0; i < SLOTS_PER_WORKER; i++) {
        free_now[i] = !w->outs[i].held && w->outs[i].rec.copied.cap > keep;
        grown |= free_now[i];
    }
    return grown;
}

// Frees that memory, so that an idle worker keeps no long line's. Not
// under the lock: the allocator's lock may be held by a stopped worker.
static void trim(worker *w, size_t keep, const int *free_now)
{
    for (int i = 0; i < SLOTS_PER_WORKER; i++) {
        if (free_now[i]) {
            free(w->outs[i].rec.copied.data);
            w->outs[i].rec.copied = text_buf{};
        }
    }
    if (w->sink.line.cap > keep) {
        free(w->sink.line.data);
        w->sink.line = text_buf{};
    }
}

static int chunk_ready(const pool *p)
{
    chunk *next = slot_of(p, p->next_take);
    return next->state == SLOT_READY && next->seq == p->next_take;
}

// Waits for a record of w's to be free and then for the next chunk, which
// it takes with the record when the chunk is needed; meanwhile frees what
// w grew for a long line once the main thread wrote it. Every worker that
// waits for a chunk has a record, so one wake-up per chunk is enough.
// Returns null when the workers are sent away.
static chunk *take_chunk(pool *p, worker *w)
{
    size_t keep = keep_bytes(p);
    int free_now[SLOTS_PER_WORKER];
    std::unique_lock<std::mutex> hold(p->lock);
    for (;;) {
        p->kept.wait(hold, [p, w] { return free_out_of(w) || p->quit; });
        if (p->quit)
            return 0;
        if (chunk_ready(p))
            break;
        if (holds_grown(w, keep, free_now)) {
            hold.unlock();
            trim(w, keep, free_now);
            hold.lock();
            continue;
        }
        // release() wakes the workers when a record it frees grew.
        p->work.wait(hold, [p, w, keep, &free_now] {
            return chunk_ready(p) || holds_grown(w, keep, free_now) || p->quit;
        });
    }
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
    start_out(&w->sink, &c->out->rec, c->data, keep_bytes(w->p));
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
    c->out_bytes = c->out ? c->out->rec.copied.cap : 0;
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

// Waits until the main thread has written w's records, or sends the
// workers away.
static void retire(pool *p, worker *w)
{
    std::unique_lock<std::mutex> hold(p->lock);
    p->kept.wait(hold, [p, w] {
        for (int i = 0; i < SLOTS_PER_WORKER; i++)
            if (w->outs[i].held)
                return p->quit != 0;
        return true;
    });
}

// w takes no more chunks: it frees what it holds but the records that
// chunks still hold, which the main thread frees once it has written
// them, and its thread ends.
static void leave(pool *p, worker *w)
{
    int held[SLOTS_PER_WORKER];
    {
        std::lock_guard<std::mutex> hold(p->lock);
        for (int i = 0; i < SLOTS_PER_WORKER; i++)
            held[i] = w->outs[i].orphan = w->outs[i].held;
    }
    if (w->job.prog) {
        shortcuts_free(w->job.fast);
        my_regfree(w->job.prog);
    }
    free(w->sink.line.data);
    for (int i = 0; i < SLOTS_PER_WORKER; i++)
        if (!held[i])
            free_out(&w->outs[i].rec);
    std::lock_guard<std::mutex> hold(p->lock);
    w->gone = 1;
    p->running--;
    p->done.notify_all();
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
        p->stuck = 1;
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

// A worker thread: takes the chunks in turn until it fails on one or is
// sent away.
static void work(void *arg)
{
    worker *w = (worker *)arg;
    pool *p = w->p;
    {
        // Pattern work begins once the main thread has started the
        // threads, which allocates: it then never waits on a worker stopped
        // inside the allocator.
        std::unique_lock<std::mutex> hold(p->lock);
        p->done.wait(hold, [p] { return p->all_started || p->quit; });
    }
    if (!p->quit && run_stoppable(make_means, w))
        stop(p, w, 0, 0);
    if (!p->quit && made(p, w)) {
        for (;;) {
            filter_task t = { w, take_chunk(p, w), {}, LINE_END };
            if (!t.c)
                break;
            if (t.c->out && run_stoppable(filter_chunk, &t))
                stop(p, w, t.c, t.rd.pos);
            if (hand_in(p, &t)) {
                retire(p, w);
                break;
            }
        }
    }
    leave(p, w);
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
        p->running++;
    }
}

int send_workers_away(pool *p)
{
    {
        std::unique_lock<std::mutex> hold(p->lock);
        p->quit = 1;
        p->work.notify_all();
        p->kept.notify_all();
        p->done.notify_all();
        p->done.wait(hold, [p] { return !p->running || p->stuck; });
        if (p->stuck)
            return 0;
    }
    reclaim_workers(p);
    return 1;
}

void reclaim_workers(pool *p)
{
    for (int i = 0; i < p->set.threads; i++) {
        worker *w = &p->workers[i];
        int gone;
        {
            std::lock_guard<std::mutex> hold(p->lock);
            gone = w->gone;
        }
        if (gone && !w->reclaimed) {
            reclaim_thread(w);
            w->reclaimed = 1;
        }
    }
}

void reclaim_failed(pool *p)
{
    {
        // A worker that failed counts as running, not live, until it is
        // gone; it leaves once its records are written.
        std::unique_lock<std::mutex> hold(p->lock);
        p->done.wait(hold, [p] { return p->quit || p->stuck || p->running == p->live; });
    }
    reclaim_workers(p);
}

void let_workers_begin(pool *p)
{
    std::lock_guard<std::mutex> hold(p->lock);
    p->all_started = 1;
    p->done.notify_all();
}

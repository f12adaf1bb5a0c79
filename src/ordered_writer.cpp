// The threaded filter's main thread: writes the chunks out in input order,
// and filters here what no worker is left to take and what a worker handed
// back.
#include <string.h>

#include "pool.h"

// Filters the lines of c from byte `at` on here, straight to the output.
// Returns LINE_OK, or the error that stopped it at a line: LINE_TOO_LONG
// or LINE_SEARCH_NO_MEMORY.
static int filter_here(pool *p, chunk *c, size_t at)
{
    line_reader rd;
    reader_over(&rd, c->data + at, c->n - at);
    p->self.matched = 0;
    int r = filter_lines(&p->job, &rd, &p->self);
    c->matched |= p->self.matched;
    return r == LINE_END || r == LINE_OK ? LINE_OK : r;
}

// Notes that chunk `seq` matched, so that -n filters no chunk after it.
static void note_match(pool *p, unsigned long seq)
{
    std::lock_guard<std::mutex> hold(p->lock);
    if (seq < p->first_match)
        p->first_match = seq;
}

// Waits until chunk `seq` is filtered, or filters it here when no worker
// is left to take it; its output is then written already. Returns null
// when a worker's stack overflowed while it made its means.
static chunk *wait_filtered(pool *p, unsigned long seq)
{
    chunk *c = slot_of(p, seq);
    std::unique_lock<std::mutex> hold(p->lock);
    p->done.wait(hold, [p, c, seq] {
        return p->overflowed || (c->seq == seq && (c->state == SLOT_DONE ||
                                                   (c->state == SLOT_READY && !p->live)));
    });
    if (p->overflowed)
        return 0;
    if (c->state == SLOT_DONE)
        return c;
    // Taken out of turn: the workers wait for it no more.
    c->state = SLOT_TAKEN;
    p->next_take = seq + 1;
    int needed = chunk_needed(p, c);
    hold.unlock();
    int r = needed ? filter_here(p, c, 0) : LINE_OK;
    if (r != LINE_OK)
        c->ends = r;
    return c;
}

// Makes c free for the reader again, and its record for its worker.
static void release(pool *p, chunk *c)
{
    std::lock_guard<std::mutex> hold(p->lock);
    if (c->out)
        c->out->held = 0;
    c->out = 0;
    c->matched = 0;
    c->stopped = 0;
    c->state = SLOT_FREE;
    p->room.notify_all();
    p->kept.notify_all();
}

int write_in_order(pool *p, const char *label, int *matched)
{
    const filter_job *job = &p->job;
    for (unsigned long seq = 0;; seq++) {
        chunk *c = wait_filtered(p, seq);
        if (!c)
            return LINE_STACK_OVERFLOW;
        if (c->out)
            write_out(&c->out->rec, c->data);
        int ends = c->ends;
        // Once -n has its name, the rest of the input is only read.
        if (c->stopped && !(job->printname && *matched)) {
            // The worker may hold the allocator's lock: nothing more is
            // allocated, and the run ends at its line, as on one thread.
            if (c->stopped == LINE_STACK_OVERFLOW)
                return LINE_STACK_OVERFLOW;
            int r = filter_here(p, c, c->again);
            if (r != LINE_OK)
                ends = r;
        }
        if (c->matched && job->printname && !*matched)
            write_line(label, strlen(label));
        *matched |= c->matched;
        if (c->matched)
            note_match(p, seq);
        release(p, c);
        if (ends != LINE_OK)
            return ends;
    }
}

int filter_alone(pool *p, chunk *c, const char *label, int *matched)
{
    for (unsigned long seq = 0;; seq++) {
        if (seq)
            read_next(p, slot_of(p, seq), c);
        c = slot_of(p, seq);
        if (!(p->job.printname && *matched)) {
            int r = filter_here(p, c, 0);
            if (r != LINE_OK)
                return r;
            if (c->matched && p->job.printname)
                write_line(label, strlen(label));
            *matched |= c->matched;
        }
        c->matched = 0;
        if (c->ends != LINE_OK)
            return c->ends;
    }
}

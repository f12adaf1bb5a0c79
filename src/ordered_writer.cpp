// The threaded filter's main thread: writes the chunks out in input order,
// and filters here what no worker is left to take and what a worker handed
// back. Short of memory with workers about, it sends them away and goes on
// alone, so that where one thread gets through, this does too.

#include <stdlib.h>

#include "pool.h"

// Filters the lines of c from byte `at` on here, straight to the output.
// Returns LINE_OK, or the error that stopped it at the line at *stopped:
// LINE_TOO_LONG or LINE_SEARCH_NO_MEMORY.
static int filter_here(pool *p, chunk *c, size_t at, size_t *stopped)
{
    line_reader rd;
    reader_over(&rd, c->data + at, c->n - at);
    p->self.matched = 0;
    int r = filter_lines(&p->job, &rd, &p->self);
    c->matched |= p->self.matched;
    *stopped = at + rd.pos;
    return r == LINE_END || r == LINE_OK ? LINE_OK : r;
}

// What memory running out gives: the workers' memory may make up for it.
static int short_of_memory(int r)
{
    return r == LINE_TOO_LONG || r == LINE_SEARCH_NO_MEMORY || r == LINE_READ_NO_MEMORY;
}

// Filters the rest of c from byte `at` on here; where memory runs out with
// workers about, sends them away and tries that line again. Returns as
// filter_here.
static int filter_rest(pool *p, chunk *c, size_t at)
{
    int r = filter_here(p, c, at, &at);
    if (short_of_memory(r) && !p->quit && send_workers_away(p))
        r = filter_here(p, c, at, &at);
    return r;
}

// Notes that chunk `seq` matched, so that -n filters no chunk after it.
static void note_match(pool *p, unsigned long seq)
{
    std::lock_guard<std::mutex> hold(p->lock);
    if (seq < p->first_match)
        p->first_match = seq;
}

// Waits until chunk `seq` is filtered, or takes it when no worker is left
// to; *from then tells where the lines that this thread must filter
// begin (c->n: none). Returns null when a worker's stack overflowed while
// it made its means.
static chunk *wait_filtered(pool *p, unsigned long seq, size_t *from)
{
    chunk *c = slot_of(p, seq);
    std::unique_lock<std::mutex> hold(p->lock);
    p->done.wait(hold, [p, c, seq] {
        return p->overflowed ||
               (c->seq == seq && (c->state == SLOT_DONE ||
                                  (c->state == SLOT_READY && (!p->live || p->quit))));
    });
    if (p->overflowed)
        return 0;
    if (c->state == SLOT_DONE) {
        *from = c->stopped ? c->again : c->n;
        return c;
    }
    // Taken out of turn: the workers wait for it no more.
    c->state = SLOT_TAKEN;
    p->next_take = seq + 1;
    *from = chunk_needed(p, c) ? 0 : c->n;
    return c;
}

// Makes c free for the reader again, and its record for its worker; frees
// the record of a worker that is gone.
static void release(pool *p, chunk *c)
{
    worker_out *orphan = 0;
    {
        std::lock_guard<std::mutex> hold(p->lock);
        // A record that a long line grew is its worker's to free.
        if (c->out && c->out->rec.copied.cap > keep_bytes(p))
            p->work.notify_all();
        if (c->out) {
            c->out->held = 0;
            if (c->out->orphan)
                orphan = c->out;
        }
        c->out = 0;
        c->out_bytes = 0;
        c->matched = 0;
        c->stopped = 0;
        c->state = SLOT_FREE;
        p->room.notify_all();
        p->kept.notify_all();
    }
    if (orphan)
        free_out(&orphan->rec);
}

// -n has its name at chunk `seq`: no more of the input is read, and the
// chunks read already go by unwritten, as nothing of them is filtered on
// one thread. Returns LINE_END, or LINE_STACK_OVERFLOW as write_in_order.
static int end_early(pool *p, unsigned long seq)
{
    if (stop_reading(p))
        return LINE_END;
    size_t from;
    while (++seq < p->made) {
        chunk *c = wait_filtered(p, seq, &from);
        if (!c)
            return LINE_STACK_OVERFLOW;
        release(p, c);
    }
    return LINE_END;
}

// The reader found no memory for the next chunk (`ends`), the lines
// before it written: with the workers gone and the chunks' blocks freed,
// this thread reads on from there as one thread reads, with its messages.
// Returns what ended the input, as write_in_order.
static int read_alone(pool *p, int ends, const char *label, int *matched)
{
    if (!p->quit && !send_workers_away(p))
        return ends;
    line_reader *rd = &p->rd;
    for (int i = 0; i < p->nslots; i++) {
        chunk *s = &p->slots[i];
        if (s->data != rd->data)
            free(s->data);
        s->data = 0;
        s->cap = 0;
    }
    p->self.matched = 0;
    int r = filter_lines(&p->job, rd, &p->self);
    *matched |= p->self.matched;
    free(rd->data);
    rd->data = 0;
    rd->cap = 0;
    if (r != LINE_OK)
        return r;
    write_name(label);
    return LINE_END;
}

int write_in_order(pool *p, const char *label, int *matched)
{
    for (unsigned long seq = 0;; seq++) {
        size_t from;
        chunk *c = wait_filtered(p, seq, &from);
        if (!c)
            return LINE_STACK_OVERFLOW;
        if (c->out)
            write_out(&c->out->rec, c->data, c->fp, c->at);
        // The worker may hold the allocator's lock: nothing more is
        // allocated, and the run ends at its line, as on one thread.
        if (c->stopped == LINE_STACK_OVERFLOW)
            return LINE_STACK_OVERFLOW;
        int r = from < c->n ? filter_rest(p, c, from) : LINE_OK;
        int named = c->matched && p->job.printname;
        *matched |= c->matched;
        if (c->matched)
            note_match(p, seq);
        int ends = c->ends;
        release(p, c);
        if (named) {
            write_name(label);
            return end_early(p, seq);
        }
        if (r != LINE_OK)
            return r;
        if (ends != LINE_OK)
            return short_of_memory(ends) ? read_alone(p, ends, label, matched) : ends;
    }
}

int filter_alone(pool *p, chunk *c, const char *label, int *matched)
{
    for (unsigned long seq = 0;; seq++) {
        if (seq)
            read_next(p, slot_of(p, seq), c);
        c = slot_of(p, seq);
        int r = filter_rest(p, c, 0);
        if (r != LINE_OK)
            return r;
        *matched |= c->matched;
        c->matched = 0;
        if (*matched && p->job.printname) {
            write_name(label);
            return LINE_END;
        }
        if (c->ends != LINE_OK)
            return short_of_memory(c->ends) ? read_alone(p, c->ends, label, matched) : c->ends;
    }
}

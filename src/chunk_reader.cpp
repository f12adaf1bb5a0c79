// The threaded filter's chunk reader: cuts the input at line ends into
// chunks, reading with the line reader's rules for growth and for the
// longest line. A chunk's bytes stay in its slot's block, which only the
// reader resizes and frees.
//
// What the chunks in flight hold, their blocks and their output, stays
// within p->room_bytes (a few long lines' worth), or else is one chunk
// alone: a long line makes a chunk as large as itself, and the next chunk
// waits until what is in flight is back within bounds. So memory grows
// with the longest line, not with the slots times the line; lines longer
// than the bound go by one at a time.
#include <stdlib.h>
#include <string.h>

#include "memrchr.h"
#include "pool.h"
#include "threads.h"

void start_reading(pool *p, FILE *fp, int pipe)
{
    p->fp = fp;
    p->pipe = pipe;
    p->stop = 0;
    reader_start(&p->rd, fp);
    // The block of the last input is its slot's.
    p->rd.data = 0;
    p->rd.cap = 0;
}

// Reads on into the reader's block, which begins at a line start, until
// it holds a chunk's worth of whole lines, or all a pipe has at hand, or
// the rest of the input; sets *n to the end of the whole lines. Returns
// LINE_OK when more follows; LINE_END when the block holds the rest (*n
// then takes a last line without its newline), or when the reader is told
// to stop; or what ends the input after the whole lines before:
// LINE_CANNOT_READ, LINE_TOO_LONG (a line that does not fit) or
// LINE_OVER_LIMIT.
static int fill_chunk(pool *p, size_t *n)
{
    line_reader *r = &p->rd;
    size_t lines_end = 0;
    for (;;) {
        if (lines_end &&
            (r->end == r->cap || r->end >= p->set.chunk || (p->pipe && !input_waiting(p->fp)))) {
            *n = lines_end;
            return LINE_OK;
        }
        size_t before = r->end;
        int got = read_once(r, p->set.chunk);
        if (got == LINE_END || p->stop) {
            *n = r->end;
            return LINE_END;
        }
        if (got != LINE_OK) {
            *n = lines_end;
            return got;
        }
        const char *nl = (const char *)memrchr(r->data + before, '\n', r->end - before);
        if (nl)
            lines_end = (size_t)(nl + 1 - r->data);
    }
}

void read_next(pool *p, chunk *c, const chunk *prev)
{
    line_reader *r = &p->rd;
    size_t from = prev ? prev->n : r->end;
    int moved = reader_move_on(r, from, &c->data, &c->cap, p->block);
    if (moved != LINE_OK) {
        c->len = c->n = 0;
        c->ends = moved;
        r->pos = from;
        return;
    }
    c->ends = fill_chunk(p, &c->n);
    c->fp = r->fp;
    c->at = r->at;
    c->data = r->data;
    c->cap = r->cap;
    c->len = r->end;
    if (c->ends != LINE_OK)
        r->pos = c->n;
}

// What the chunks in flight hold, the output known so far too. Under the
// lock.
static size_t bytes_in_flight(const pool *p)
{
    size_t n = 0;
    for (int i = 0; i < p->nslots; i++)
        if (p->slots[i].state != SLOT_FREE)
            n += p->slots[i].cap + p->slots[i].out_bytes;
    return n;
}

// Takes from a free slot but c, which the reader reads into, a block
// that a long line grew and that the reader no longer reads from; null
// when none is left.
static char *take_grown_block(pool *p, const chunk *c)
{
    std::lock_guard<std::mutex> hold(p->lock);
    for (int i = 0; i < p->nslots; i++) {
        chunk *s = &p->slots[i];
        if (s != c && s->data != p->rd.data && s->state == SLOT_FREE && s->cap > p->block) {
            char *grown = s->data;
            s->data = 0;
            s->cap = 0;
            return grown;
        }
    }
    return 0;
}

// Frees those blocks, outside the lock.
static void free_grown_blocks(pool *p, const chunk *c)
{
    while (char *grown = take_grown_block(p, c))
        free(grown);
}

// Ends the reader's run, having made the chunks before `seq`.
static void end_reading(pool *p, unsigned long seq)
{
    p->made = seq;
    p->reading = 0;
    p->done.notify_all();
}

void read_input_chunks(void *arg)
{
    pool *p = (pool *)arg;
    for (unsigned long seq = 1;; seq++) {
        chunk *c = slot_of(p, seq);
        {
            std::unique_lock<std::mutex> hold(p->lock);
            p->room.wait(hold, [p, c] {
                return (c->state == SLOT_FREE && bytes_in_flight(p) < p->room_bytes) || p->stop;
            });
            if (p->stop)
                return end_reading(p, seq);
        }
        free_grown_blocks(p, c);
        read_next(p, c, slot_of(p, seq - 1));
        free_grown_blocks(p, c);
        std::lock_guard<std::mutex> hold(p->lock);
        // What was read after the stop is nobody's.
        if (p->stop)
            return end_reading(p, seq);
        c->seq = seq;
        c->state = SLOT_READY;
        p->work.notify_one();
        p->done.notify_one();   // the main thread filters when no worker is left
        if (c->ends != LINE_OK)
            return end_reading(p, seq + 1);
    }
}

int stop_reading(pool *p)
{
    std::unique_lock<std::mutex> hold(p->lock);
    p->stop = 1;
    p->room.notify_all();
    if (p->pipe && p->fp == stdin) {
        p->left_behind = 1;
        return 1;
    }
    p->done.wait(hold, [p] { return !p->reading; });
    return 0;
}

// The threaded filter's chunk reader: cuts the input at line ends into
// chunks, reading with the line reader's rules for growth and for the
// longest line. A chunk's bytes stay in its slot's block, which only the
// reader resizes.
#include <string.h>

#include "memrchr.h"
#include "pool.h"
#include "threads.h"

void start_reading(pool *p, FILE *fp, int pipe)
{
    p->fp = fp;
    p->pipe = pipe;
    reader_start(&p->rd, fp);
}

// Reads on into the reader's block, which begins at a line start, until
// it holds a chunk's worth of whole lines, or all a pipe has at hand, or
// the rest of the input; sets *n to the end of the whole lines. Returns
// LINE_OK when more follows; LINE_END when the block holds the rest (*n
// then takes a last line without its newline); or what ends the input
// after the whole lines before: LINE_CANNOT_READ, LINE_TOO_LONG (a line
// that does not fit) or LINE_OVER_LIMIT.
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
        if (got == LINE_END) {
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
    int moved = reader_move_on(&p->rd, prev ? prev->n : p->rd.end, &c->data, &c->cap, p->block);
    if (moved != LINE_OK) {
        c->len = c->n = 0;
        c->ends = moved;
        return;
    }
    c->ends = fill_chunk(p, &c->n);
    c->data = p->rd.data;
    c->cap = p->rd.cap;
    c->len = p->rd.end;
}

void read_input_chunks(void *arg)
{
    pool *p = (pool *)arg;
    for (unsigned long seq = 1;; seq++) {
        chunk *c = slot_of(p, seq);
        {
            std::unique_lock<std::mutex> hold(p->lock);
            p->room.wait(hold, [c] { return c->state == SLOT_FREE; });
        }
        read_next(p, c, slot_of(p, seq - 1));
        std::lock_guard<std::mutex> hold(p->lock);
        c->seq = seq;
        c->state = SLOT_READY;
        p->work.notify_one();
        p->done.notify_one();   // the main thread filters when no worker is left
        if (c->ends != LINE_OK)
            return;
    }
}

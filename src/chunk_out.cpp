#include <stdlib.h>
#include <string.h>

#include "chunk_out.h"
#include "input.h"
#include "output.h"

// Unchanged runs of input shorter than this are copied into the record,
// so that the writer makes few large writes; longer ones are written from
// the input as they are.
#define RUN_KEPT 16384

void start_out(chunk_sink *s, chunk_out *o, const char *base, size_t keep)
{
    if (o->copied.cap > keep) {
        free(o->copied.data);
        o->copied.data = 0;
        o->copied.cap = 0;
    }
    o->copied.len = 0;
    o->npieces = 0;
    o->run_n = 0;
    s->out = o;
    s->base = base;
    s->matched = 0;
}

// Adds n bytes at `at` of the input or of the copied bytes as a piece.
// Returns 0, or 1 when memory ran out.
static int add_piece(chunk_out *o, int copied, size_t at, size_t n)
{
    piece *last = o->npieces ? &o->pieces[o->npieces - 1] : 0;
    if (last && last->copied == copied && last->at + last->n == at) {
        last->n += n;
        return 0;
    }
    if (o->npieces == o->piece_cap) {
        size_t cap = o->piece_cap ? 2 * o->piece_cap : 16;
        piece *q = (piece *)realloc(o->pieces, cap * sizeof *q);
        if (!q)
            return 1;
        o->pieces = q;
        o->piece_cap = cap;
    }
    o->pieces[o->npieces++] = piece{ copied, at, n };
    return 0;
}

// Appends n bytes to the copied ones, and a line end when `end` is set.
// Returns 0, or 1 when memory ran out, the record as it was.
static int copy_out(chunk_out *o, const char *p, size_t n, int end)
{
    if (text_reserve(&o->copied, n + 1))
        return 1;
    size_t at = o->copied.len;
    memcpy(o->copied.data + at, p, n);
    if (end)
        o->copied.data[at + n] = '\n';
    if (add_piece(o, 1, at, n + (size_t)end))
        return 1;
    o->copied.len += n + (size_t)end;
    o->copied.data[o->copied.len] = '\0';
    return 0;
}

// Turns the unchanged run into a piece: copied when short, else as it is.
// Where memory runs out it stays a run, which write_out writes as well.
static int end_run(chunk_out *o, const char *base)
{
    if (!o->run_n)
        return 0;
    const char *run = base + o->run_at;
    int failed = o->run_n >= RUN_KEPT ? add_piece(o, 0, o->run_at, o->run_n)
                                      : copy_out(o, run, o->run_n, run[o->run_n - 1] != '\n');
    if (!failed)
        o->run_n = 0;
    return failed;
}

void sink_input(chunk_sink *s, const line_reader *, const char *p, size_t n)
{
    chunk_out *o = s->out;
    // Lines come in order, so a run goes on until a new line ends it.
    if (!o->run_n)
        o->run_at = (size_t)(p - s->base);
    o->run_n += n;
}

// A long new line that begins the copied bytes becomes them, which spares
// copying it: the line's buffer and the record's trade places.
int sink_line(chunk_sink *s)
{
    chunk_out *o = s->out;
    text_buf *line = &s->line;
    if (end_run(o, s->base))
        return LINE_TOO_LONG;
    if (o->copied.len || line->len < RUN_KEPT)
        return copy_out(o, line->data, line->len, 1) ? LINE_TOO_LONG : 0;
    if (text_reserve(line, 1) || add_piece(o, 1, 0, line->len + 1))
        return LINE_TOO_LONG;
    line->data[line->len++] = '\n';
    line->data[line->len] = '\0';
    text_buf was = o->copied;
    o->copied = *line;
    *line = was;
    return 0;
}

// Bytes of the chunk at `from` go out as the input's, at their offset.
static void write_run(const char *base, FILE *fp, long at, size_t from, size_t n)
{
    write_input(fp, at < 0 ? -1 : at + (long)from, base + from, n);
}

void write_out(const chunk_out *o, const char *base, FILE *fp, long at)
{
    for (size_t i = 0; i < o->npieces; i++) {
        const piece *q = &o->pieces[i];
        if (q->copied)
            write_lines(o->copied.data + q->at, q->n);
        else
            write_run(base, fp, at, q->at, q->n);
    }
    if (o->run_n)
        write_run(base, fp, at, o->run_at, o->run_n);
}

void free_out(chunk_out *o)
{
    free(o->copied.data);
    free(o->pieces);
    memset(o, 0, sizeof *o);
}

// What the threaded filter puts out for one chunk, kept until it is written
// in input order: pieces that are runs of the chunk's unchanged input, or
// bytes copied into the record (short runs and the new lines).
#ifndef TROVANE_CHUNK_OUT_H
#define TROVANE_CHUNK_OUT_H

#include <stddef.h>

#include "input.h"
#include "textbuf.h"

// A stretch of the output: of the chunk's input, or of the copied bytes.
struct piece {
    int copied;
    size_t at, n;
};

struct chunk_out {
    text_buf copied;
    piece *pieces;
    size_t npieces, piece_cap;
    size_t run_at, run_n;  // unchanged input not yet a piece
};

// The sink of filter_lines (filter.h) that fills a chunk_out.
struct chunk_sink {
    text_buf line;         // the new line
    int matched;
    chunk_out *out;
    const char *base;      // the chunk's bytes, where pieces of input count from
};

// Makes `o` the empty record of the chunk whose bytes begin at `base`,
// dropping a copied buffer of more than `keep` bytes.
void start_out(chunk_sink *s, chunk_out *o, const char *base, size_t keep);

// Whole lines of the chunk's input that go out as they are.
void sink_input(chunk_sink *s, const line_reader *rd, const char *p, size_t n);

// The new line in s->line. Returns 0, or LINE_TOO_LONG when memory ran
// out, the record as it was.
int sink_line(chunk_sink *s);

// Writes what `o` holds for the chunk at `base`, in order: the chunk's
// bytes of the input fp from offset `at` (-1: not known).
void write_out(const chunk_out *o, const char *base, FILE *fp, long at);

// Releases what `o` holds.
void free_out(chunk_out *o);

#endif

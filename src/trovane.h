// The driver's own pieces: reading lines, substituting them, writing them.
#ifndef TROVANE_H
#define TROVANE_H

#include <stddef.h>
#include <stdio.h>

#include "fastpath.h"
#include "regexp.h"

// Reads one input as lines of any length, in blocks.
struct line_reader {
    FILE *fp;
    char *data;    // the block buffer; lines are handed out inside it
    size_t cap;
    size_t pos;    // start of the next line
    size_t end;    // end of the bytes read so far
    size_t seen;   // bytes from pos known to hold no newline
    size_t limit;  // the longest line that can be searched
    int eof;
};

// LINE_TOO_LONG: a line is longer than `limit`; LINE_NO_MEMORY: it does
// not fit in memory; LINE_NO_BUFFER: there is no memory for the first
// block, whatever the line.
enum {
    LINE_OK = 1,
    LINE_END = 0,
    LINE_READ_ERROR = -1,
    LINE_NO_MEMORY = -2,
    LINE_NO_BUFFER = -3,
    LINE_TOO_LONG = -4
};

// Makes a block that holds part of a line larger, as a line reader does:
// doubles *cap (0: one block), up to `most` bytes, or where memory is
// short adds one block. Returns the block, or null, leaving it as it was,
// when no memory is left. REQUIRES: *cap < most.
char *grow_block(char *data, size_t *cap, size_t most);

// Starts reading fp, keeping the block buffer of an earlier input. Lines
// may be as long as the pattern layer can search.
void reader_start(line_reader *r, FILE *fp);

// Hands out the next line without its newline. The bytes stay valid and
// writable until the next call. Returns LINE_OK, LINE_END, or an error.
int next_line(line_reader *r, char **line, size_t *len);

// Shows the bytes read and not yet handed out, at least one whole line or
// the rest of the input; at_end tells which. Returns like next_line.
int peek_lines(line_reader *r, char **text, size_t *len, int *at_end);

// Drops the first n bytes that peek_lines showed.
void skip_bytes(line_reader *r, size_t n);

// Replaces every match in the `len` bytes at `line` by the expansion of
// `tmpl`, writing the new line into `out` (its old content is dropped).
// Searches through `fast`, which works on `prog`. Returns 0, or 1 when the
// new line does not fit in memory.
// REQUIRES: the last search of prog was of the whole line and matched.
int substitute_line(fastpath *fast, regexp *prog, const char *tmpl, char *line, size_t len,
                    text_buf *out);

// Writes n bytes and a line end to standard output; a write that fails
// ends the process.
void write_line(const char *p, size_t n);

// Writes n bytes of whole lines as they are, and a line end after the
// last one if it has none.
void write_lines(const char *p, size_t n);

// Flushes standard output; a failure ends the process.
void finish_output(void);

#endif

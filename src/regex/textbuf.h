// A growing byte buffer: a line, or the text built for one.
#ifndef TROVANE_TEXTBUF_H
#define TROVANE_TEXTBUF_H

#include <stddef.h>

struct text_buf {
    char *data;
    size_t len;   // bytes in use; data[len] is kept NUL when data is set
    size_t cap;   // bytes allocated
};

// Where doubling finds no memory, a buffer still grows by a share of what
// it holds, and by at least this much once it holds as much.
#define GROW_STEP ((size_t)4 << 20)

// Reallocates `data`, which holds *cap bytes, to hold at least `need`
// and at most `most`: twice *cap where memory allows, else by a smaller
// step that is still a share of *cap, so that a buffer grown a little at
// a time costs time linear in its size, not its square. Returns the
// block and sets *cap, or null when no memory is left, leaving data and
// *cap as they were. REQUIRES: *cap < need <= most.
char *grow_buffer(char *data, size_t *cap, size_t need, size_t most);

// Makes room for `more` bytes behind `len` and a NUL after them.
// Returns 0, or 1 when memory ran out (the buffer is then unchanged).
int text_reserve(text_buf *b, size_t more);

// Appends n bytes and keeps the NUL after them. Returns 0, or 1 when
// memory ran out.
int text_append(text_buf *b, const char *p, size_t n);

#endif

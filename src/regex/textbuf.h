// A growing byte buffer: a line, or the text built for one.
#ifndef TROVANE_TEXTBUF_H
#define TROVANE_TEXTBUF_H

#include <stddef.h>

struct text_buf {
    char *data;
    size_t len;   // bytes in use; data[len] is kept NUL when data is set
    size_t cap;   // bytes allocated
};

// Makes room for `more` bytes behind `len` and a NUL after them.
// Returns 0, or 1 when memory ran out (the buffer is then unchanged).
int text_reserve(text_buf *b, size_t more);

// Appends n bytes and keeps the NUL after them. Returns 0, or 1 when
// memory ran out.
int text_append(text_buf *b, const char *p, size_t n);

#endif

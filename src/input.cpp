#include <limits.h>
#include <stdlib.h>
#include <string.h>

#include "platform.h"
#include "trovane.h"

void reader_start(line_reader *r, FILE *fp)
{
    r->fp = fp;
    r->pos = 0;
    r->end = 0;
    r->eof = 0;
}

// Moves the unfinished line to the front and makes room behind it.
static int make_room(line_reader *r)
{
    size_t have = r->end - r->pos;
    if (r->pos > 0) {
        memmove(r->data, r->data + r->pos, have);
        r->pos = 0;
        r->end = have;
    }
    if (r->end < r->cap)
        return 0;
    // The search takes lengths as int.
    if (r->cap >= (size_t)INT_MAX / 2)
        return 1;
    size_t cap = r->cap ? r->cap * 2 : LINE_BLOCK;
    char *p = (char *)realloc(r->data, cap);
    if (!p)
        return 1;
    r->data = p;
    r->cap = cap;
    return 0;
}

int next_line(line_reader *r, char **line, size_t *len)
{
    for (;;) {
        char *start = r->data + r->pos;
        size_t have = r->end - r->pos;
        char *nl = have ? (char *)memchr(start, '\n', have) : 0;
        if (nl) {
            *line = start;
            *len = (size_t)(nl - start);
            r->pos += *len + 1;
            return LINE_OK;
        }
        if (r->eof) {
            if (!have)
                return LINE_END;
            *line = start;
            *len = have;
            r->pos = r->end;
            return LINE_OK;
        }
        if (make_room(r))
            return LINE_NO_MEMORY;
        long got = read_input(r->fp, r->data + r->end, r->cap - r->end);
        if (got < 0)
            return LINE_READ_ERROR;
        if (got == 0)
            r->eof = 1;
        r->end += (size_t)got;
    }
}

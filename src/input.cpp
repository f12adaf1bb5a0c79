/*
 * Hands out lines in place from a block that is refilled only when it holds no whole line. Both
 * peek_lines and next_line get their bytes through fill. Only skip_bytes moves pos on, so a caller
 * of peek_lines that omits it sees the same bytes again.
 */
#include <stdlib.h>
#include <string.h>

#include "input.h"
#include "input_rules.h"
#include "platform.h"
#include "regexp.h"

void reader_start(line_reader *r, FILE *fp)
{
    r->fp = fp;
    r->pos = 0;
    r->end = 0;
    r->seen = 0;
    r->limit = REGEX_TEXT_MAX;
    r->eof = 0;
    r->at = input_offset(fp);
}

void reader_over(line_reader *r, char *data, size_t n)
{
    r->fp = 0;
    r->data = data;
    r->cap = n;
    r->pos = 0;
    r->end = n;
    r->seen = 0;
    r->limit = REGEX_TEXT_MAX;
    // Set from the start, so fill returns before read_more, which would use the null fp.
    r->eof = 1;
    r->at = -1;
}

// Reads until the buffer holds a whole line or the rest of the input.
static int fill(line_reader *r)
{
    for (;;) {
        int state = line_state(r);
        if (state)
            return state;
        if (r->eof)
            return r->end > r->pos ? LINE_OK : LINE_END;
        int got = read_more(r, (size_t)-1);
        // LINE_END goes round again: eof is now set, so an unterminated last line still comes out.
        if (got < LINE_END)
            return got;
    }
}

int peek_lines(line_reader *r, char **text, size_t *len, int *at_end)
{
    int got = fill(r);
    if (got != LINE_OK)
        return got;
    *text = r->data + r->pos;
    *len = r->end - r->pos;
    *at_end = r->eof;
    return LINE_OK;
}

void skip_bytes(line_reader *r, size_t n)
{
    r->pos += n;
    // The count starts at pos; a stale one could hide a newline.
    r->seen = 0;
}

int next_line(line_reader *r, char **line, size_t *len)
{
    int got = fill(r);
    if (got != LINE_OK)
        return got;
    char *start = r->data + r->pos;
    size_t have = r->end - r->pos;
    char *nl = (char *)memchr(start, '\n', have);
    *line = start;
    *len = nl ? (size_t)(nl - start) : have;
    skip_bytes(r, nl ? *len + 1 : have);
    return LINE_OK;
}

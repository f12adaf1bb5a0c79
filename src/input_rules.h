// The line reader's rules, for the files that read into its block: how
// the block grows, how far a line may go, and one read. Static functions,
// so that each file's compiler can fold them into their callers.
#ifndef TROVANE_INPUT_RULES_H
#define TROVANE_INPUT_RULES_H

#include <stdlib.h>
#include <string.h>

#include "input.h"
#include "platform.h"
#include "textbuf.h"

// Makes a block that holds part of a line larger: the first block (when
// *cap is 0), else grown by grow_buffer, up to `most` bytes. Returns the
// block, or null, leaving it as it was, when no memory is left.
// REQUIRES: *cap < most.
static char *grow_block(char *data, size_t *cap, size_t most)
{
    return grow_buffer(data, cap, *cap ? *cap + 1 : LINE_BLOCK, most);
}

// Moves the unfinished line to the front and makes room behind it: up to
// one byte more than the longest line, to see the newline after it.
static int make_room(line_reader *r)
{
    size_t have = r->end - r->pos;
    if (r->pos > 0) {
        if (r->at >= 0)
            r->at += (long)r->pos;
        memmove(r->data, r->data + r->pos, have);
        r->pos = 0;
        r->end = have;
    }
    if (r->end < r->cap)
        return LINE_OK;
    // With no more room than that, no whole line in the buffer is longer.
    char *p = grow_block(r->data, &r->cap, r->limit + 1);
    if (!p)
        return r->cap ? LINE_TOO_LONG : LINE_READ_NO_MEMORY;
    r->data = p;
    return LINE_OK;
}

// LINE_OK when a whole line follows pos, LINE_OVER_LIMIT when the bytes
// from pos, all of one line, are more than a line may have, else 0. Bytes
// already known to hold no newline are not looked at again, so a long line
// costs its length, not its length times the reads.
static int line_state(line_reader *r)
{
    size_t have = r->end - r->pos;
    if (r->seen < have && memchr(r->data + r->pos + r->seen, '\n', have - r->seen))
        return LINE_OK;
    r->seen = have;
    return have > r->limit ? LINE_OVER_LIMIT : 0;
}

// Reads once behind what the block holds, at most `most` bytes, first
// making room. Returns LINE_OK when bytes came, LINE_END at the end of the
// input, or an error: LINE_CANNOT_READ, or LINE_TOO_LONG or
// LINE_READ_NO_MEMORY when there is no room.
static int read_more(line_reader *r, size_t most)
{
    int room = make_room(r);
    if (room != LINE_OK)
        return room;
    size_t want = r->cap - r->end;
    long got = read_input(r->fp, r->data + r->end, want < most ? want : most);
    if (got < 0)
        return LINE_CANNOT_READ;
    if (got == 0)
        r->eof = 1;
    r->end += (size_t)got;
    return got ? LINE_OK : LINE_END;
}

#endif

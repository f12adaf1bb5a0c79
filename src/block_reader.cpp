// Reading an input into blocks that are handed out whole, with the line
// reader's rules: the threaded filter's chunks.
#include "input.h"
#include "input_rules.h"

int read_once(line_reader *r, size_t most)
{
    int got = read_more(r, most);
    if (got == LINE_OK && line_state(r) == LINE_OVER_LIMIT)
        return LINE_OVER_LIMIT;
    return got;
}

int reader_move_on(line_reader *r, size_t from, char **data, size_t *cap, size_t first)
{
    size_t carry = r->end - from;
    if (*cap != first) {
        free(*data);
        *data = (char *)malloc(first);
        *cap = *data ? first : 0;
    }
    while (*data && *cap <= carry) {
        char *grown = grow_block(*data, cap, r->limit + 1);
        if (!grown)
            break;
        *data = grown;
    }
    if (!*data || *cap <= carry)
        return carry ? LINE_TOO_LONG : LINE_READ_NO_MEMORY;
    if (carry)
        memcpy(*data, r->data + from, carry);
    if (r->at >= 0)
        r->at += (long)from;
    r->data = *data;
    r->cap = *cap;
    r->pos = 0;
    r->end = carry;
    r->seen = carry;   // an unfinished line: no newline in it
    return LINE_OK;
}

// The template read once into pieces, and expanded for matches given as
// offsets into the line, as my_regsub expands it for the regexp record.
#ifndef TROVANE_EXPAND_H
#define TROVANE_EXPAND_H

#include <stddef.h>
#include <string.h>
#include <sys/types.h>
#include <regex.h>

#include "regexp.h"
#include "textbuf.h"

struct template_piece {
    int group;        // 0 to 9: that entry of the match; -1: the bytes below
    size_t at, len;   // with -1: bytes of the template's text
};

struct compiled_template {
    char *text;       // the bytes that stand for themselves, \\ as one backslash
    int pieces;
    template_piece *piece;
    size_t bytes;     // of `text` in all
    int entries;      // pieces that are entries of the match
    unsigned char reads[10];   // nonzero for each entry that a piece reads
};

// Reads template `tmpl` as my_regsub does. Returns 0, or 1 when memory
// ran out.
int template_make(compiled_template *t, const char *tmpl);

void template_free(compiled_template *t);

// Copies n bytes; most pieces are a few bytes long, too short to be worth
// a call.
static inline void template_copy(char *to, const char *from, size_t n)
{
    if (n > 16) {
        memcpy(to, from, n);
        return;
    }
    for (size_t i = 0; i < n; i++)
        to[i] = from[i];
}

// Appends the expansion for the match whose entry g lies at
// line[start[g]..end[g]) (start[g] -1 for a group that took no part) to
// `out`. Returns 0, 1 when memory ran out, or REGSUB_DAMAGED when a group
// it reads ends before it begins (out as it was in both).
// REQUIRES: every group lies inside the match, entry 0.
static inline int template_expand(const compiled_template *t, const char *line,
                                  const regoff_t *start, const regoff_t *end, text_buf *out)
{
    // Room for the most the expansion can take: no group is longer than
    // the match.
    size_t most = t->bytes + (size_t)t->entries * (size_t)(end[0] - start[0]);
    if (out->cap - out->len <= most && text_reserve(out, most))
        return 1;
    char *to = out->data + out->len;
    for (int i = 0; i < t->pieces; i++) {
        const template_piece *q = &t->piece[i];
        if (q->group < 0) {
            template_copy(to, t->text + q->at, q->len);
            to += q->len;
        } else if (start[q->group] >= 0) {
            // The library has given such answers; my_regsub refuses them too.
            if (end[q->group] < start[q->group])
                return REGSUB_DAMAGED;
            size_t k = (size_t)(end[q->group] - start[q->group]);
            template_copy(to, line + start[q->group], k);
            to += k;
        }
    }
    out->len = (size_t)(to - out->data);
    *to = '\0';
    return 0;
}

#endif

// The loop of the substitution over the matches of a line, written once
// for each way of finding them: the plain one (subst.cpp) and the
// shortcuts' walk through a line (shortcuts.h).
#ifndef TROVANE_SUBST_LOOP_H
#define TROVANE_SUBST_LOOP_H

#include <stddef.h>
#include <string.h>

#include "input.h"
#include "regexp.h"
#include "textbuf.h"

// Appends n bytes; the short runs between matches skip the call while the
// buffer has room.
static inline int subst_put(text_buf *b, const char *p, size_t n)
{
    if (b->cap - b->len <= n)
        return text_append(b, p, n);
    char *to = b->data + b->len;
    if (n > 16) {
        memcpy(to, p, n);
    } else {
        for (size_t i = 0; i < n; i++)
            to[i] = p[i];
    }
    b->len += n;
    to[n] = '\0';
    return 0;
}

// Replaces the matches of line[0..len), the first at [from, to), writing
// the new line into `out` (its old content dropped). `way` has
//   int next(size_t p, int last, size_t *from, size_t *to): the first
//     match of line[p..len) as my_regexec finds it in a text that
//     continues after the byte `last`, or that begins a line when `last`
//     is -1: 1 with it in line[*from..*to), 0 for none, or REGEX_FAILED;
//   int expand(text_buf *out): appends the template's expansion for the
//     match found last; returns as my_regsub.
// Returns 0, LINE_TOO_LONG, LINE_SEARCH_NO_MEMORY or LINE_DAMAGED_MATCH.
template <class way>
static inline int replace_matches(way *w, const char *line, size_t len, size_t from, size_t to,
                                  text_buf *out)
{
    size_t p = 0;              // first byte not yet searched
    int after_match = 0;       // p is right behind a replaced match
    out->len = 0;
    for (;;) {
        if (from == to && from == p && after_match) {
            // An empty match right behind the previous match is not a new one.
            if (subst_put(out, line + p++, 1))
                return LINE_TOO_LONG;
            after_match = 0;
        } else {
            int failed = subst_put(out, line + p, from - p) ? 1 : w->expand(out);
            if (failed)
                return failed == REGSUB_DAMAGED ? LINE_DAMAGED_MATCH : LINE_TOO_LONG;
            p = to;
            after_match = 1;
            // After an empty match, keep the next byte, or it would match again.
            if (from == to && p < len) {
                if (subst_put(out, line + p++, 1))
                    return LINE_TOO_LONG;
                after_match = 0;
            }
        }
        // Nothing is searched at the end of the line, so a pattern that matches
        // the empty string there is not tried again.
        if (p == len)
            break;
        // The rest is searched as the in-place edit of the line would present
        // it: the byte before it is the last byte of the result so far, and
        // only an empty result counts as the start of a line.
        int last = out->len ? (unsigned char)out->data[out->len - 1] : -1;
        int found = w->next(p, last, &from, &to);
        if (found == REGEX_FAILED)
            return LINE_SEARCH_NO_MEMORY;
        if (!found)
            break;
    }
    return subst_put(out, line + p, len - p) ? LINE_TOO_LONG : 0;
}

#endif

#include "subst.h"

// Searches line[p..end) as the in-place edit of the line would present it:
// the byte before the search start is the last byte of the result so far,
// and only an empty result counts as the start of a line. Returns as
// shortcuts_search does.
static int search_rest(shortcuts *fast, char *p, char *end, const text_buf *out)
{
    int bol = out->len == 0;
    if (bol)
        return shortcuts_search(fast, p, (int)(end - p), 1);
    char saved = p[-1];
    p[-1] = out->data[out->len - 1];
    int found = shortcuts_search(fast, p, (int)(end - p), 0);
    p[-1] = saved;
    return found;
}

int substitute_line(shortcuts *fast, regexp *prog, const char *tmpl, char *line, size_t len,
                    text_buf *out)
{
    char *p = line;            // first byte not yet searched
    char *end = line + len;
    int after_match = 0;       // p is right behind a replaced match
    out->len = 0;
    for (;;) {
        char *from = prog->startp[0];
        char *to = prog->endp[0];
        if (from == to && from == p && after_match) {
            // An empty match right behind the previous match is not a new one.
            if (text_append(out, p++, 1))
                return LINE_TOO_LONG;
            after_match = 0;
        } else {
            if (text_append(out, p, (size_t)(from - p)) || my_regsub(prog, tmpl, out))
                return LINE_TOO_LONG;
            p = to;
            after_match = 1;
            // After an empty match, keep the next byte, or it would match again.
            if (from == to && p < end) {
                if (text_append(out, p++, 1))
                    return LINE_TOO_LONG;
                after_match = 0;
            }
        }
        // Nothing is searched at the end of the line, so a pattern that matches
        // the empty string there is not tried again.
        if (p == end)
            break;
        int found = search_rest(fast, p, end, out);
        if (found == REGEX_FAILED)
            return LINE_SEARCH_NO_MEMORY;
        if (!found)
            break;
    }
    return text_append(out, p, (size_t)(end - p)) ? LINE_TOO_LONG : 0;
}

#include "subst.h"
#include "subst_loop.h"

// The plain way to the matches after the first: the rest of the line is
// searched through shortcuts_search, and the template expanded with
// my_regsub from prog's entries.
struct plain_way {
    shortcuts *fast;
    regexp *prog;
    const char *tmpl;
    char *line;
    size_t len;

    int next(size_t p, int last, size_t *from, size_t *to)
    {
        char *at = line + p;
        int n = (int)(len - p);
        int found;
        if (last < 0) {
            found = shortcuts_search(fast, at, n, 1);
        } else {
            char saved = at[-1];
            at[-1] = (char)last;
            found = shortcuts_search(fast, at, n, 0);
            at[-1] = saved;
        }
        if (found == 1) {
            *from = (size_t)(prog->startp[0] - line);
            *to = (size_t)(prog->endp[0] - line);
        }
        return found;
    }

    int expand(text_buf *out) { return my_regsub(prog, tmpl, out); }
};

int substitute_line(shortcuts *fast, regexp *prog, const char *tmpl, char *line, size_t len,
                    text_buf *out)
{
    int walked = shortcuts_substitute(fast, line, len, out);
    if (walked != WALK_NOT_TAKEN)
        return walked;
    plain_way w = { fast, prog, tmpl, line, len };
    return replace_matches(&w, line, len, (size_t)(prog->startp[0] - line),
                           (size_t)(prog->endp[0] - line), out);
}

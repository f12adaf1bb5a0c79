// The line loop: filtering the lines of a reader into a sink, for the one
// thread of the plain path and for every thread of the threaded filter.
#ifndef TROVANE_FILTER_H
#define TROVANE_FILTER_H

#include <stddef.h>
#include <string.h>

#include "input.h"
#include "output.h"
#include "regexp.h"
#include "shortcuts.h"
#include "subst.h"

// What filtering an input takes, as one thread holds it.
struct filter_job {
    int all;               // write the lines without a match too (never with -n)
    int printname;         // write only the name, at the input's first match
    const char *pattern;   // compiled again for each thread
    const char *tmpl;
    regexp *prog;          // this thread's
    shortcuts *fast;
};

// A sink takes what the loop puts out, through two functions of its own
// type:
//   void sink_input(sink *, const line_reader *rd, const char *p, size_t n):
//     whole lines of the input, in rd's block at p, that go out as they
//     are (the input's last may lack its newline, which goes out all the
//     same);
//   int sink_line(sink *): the new line that substitution made in `line`,
//     returning 0, or LINE_TOO_LONG when memory ran out and it was not
//     taken.
// A sink holds `line` and `matched`, which the loop sets when a line
// matched.

// The sink that writes to standard output at once; a failed write ends
// the process there.
struct direct_sink {
    text_buf line;
    int matched;
};

inline void sink_input(direct_sink *, const line_reader *rd, const char *p, size_t n)
{
    write_input(rd->fp, rd->at < 0 ? -1 : rd->at + (long)(p - rd->data), p, n);
}

// The new line's buffer has room for the NUL after it: the newline goes
// there, out in the same write as the line.
inline int sink_line(direct_sink *s)
{
    text_buf *b = &s->line;
    b->data[b->len] = '\n';
    write_lines(b->data, b->len + 1);
    b->data[b->len] = '\0';
    return 0;
}

// Filters the lines of `rd` into `out`. Returns LINE_END when the reader
// is drained; LINE_OK when -n has its match (the reader left at that
// line); or the error that stopped it, with the reader left at the line
// under way: what the reader meets, LINE_TOO_LONG (the new line did not
// fit in memory, or not in the sink), LINE_SEARCH_NO_MEMORY or
// LINE_DAMAGED_MATCH. A template
// over the sink, so that each build compiles only the sinks it uses and
// the loop calls them directly.
template <class sink>
int filter_lines(const filter_job *job, line_reader *rd, sink *out)
{
    char *text;
    size_t n;
    int at_end;
    int r;
    while ((r = peek_lines(rd, &text, &n, &at_end)) == LINE_OK) {
        // Lines that cannot match go out as they came, all in one piece.
        size_t taken = shortcuts_skip(job->fast, text, n, at_end);
        if (!taken) {
            const char *nl = (const char *)memchr(text, '\n', n);
            size_t len = nl ? (size_t)(nl - text) : n;
            taken = nl ? len + 1 : n;
            int found = shortcuts_search(job->fast, text, (int)len, 1);
            if (found == REGEX_FAILED)
                return LINE_SEARCH_NO_MEMORY;
            if (found) {
                out->matched = 1;
                if (job->printname)
                    return LINE_OK;
                int failed = substitute_line(job->fast, job->prog, job->tmpl, text, len, &out->line);
                if (!failed && sink_line(out))
                    failed = LINE_TOO_LONG;
                if (failed)
                    return failed;
                skip_bytes(rd, taken);
                continue;
            }
        }
        if (job->all)
            sink_input(out, rd, text, taken);
        skip_bytes(rd, taken);
    }
    return r;
}

#endif

// Replacing every match in a line.
#ifndef TROVANE_SUBST_H
#define TROVANE_SUBST_H

#include <stddef.h>

#include "input.h"
#include "regexp.h"
#include "shortcuts.h"

// Replaces every match in the `len` bytes at `line` by the expansion of
// `tmpl`, writing the new line into `out` (its old content is dropped).
// Searches through `fast`, made for `prog` and `tmpl`. Returns 0;
// LINE_TOO_LONG when the new line does not fit in memory;
// LINE_SEARCH_NO_MEMORY when a search ran out of memory; or
// LINE_DAMAGED_MATCH when the library's answer was damaged. The line is as
// it was in every case.
// REQUIRES: the last search of prog was of the whole line and matched.
int substitute_line(shortcuts *fast, regexp *prog, const char *tmpl, char *line, size_t len,
                    text_buf *out);

#endif

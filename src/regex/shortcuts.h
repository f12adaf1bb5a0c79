// Shortcuts around the pattern layer that never change a result: skipping
// lines that cannot hold a match, and searches that work out only what the
// template reads. The host and Windows builds have the real ones; the DOS
// build links a plain twin with the same interface, which keeps its code
// small.
#ifndef TROVANE_SHORTCUTS_H
#define TROVANE_SHORTCUTS_H

#include <stddef.h>

#include "regexp.h"

struct shortcuts;

// Prepares the shortcuts for `pattern`, compiled into `prog`, and the
// template `tmpl`. Never fails: without memory the plain ways are taken.
shortcuts *shortcuts_make(regexp *prog, const char *pattern, const char *tmpl);

// Releases what shortcuts_make took; the program itself keeps it to the end.
void shortcuts_free(shortcuts *f);

// Given n bytes of input that begin a line, returns the length of the
// leading whole lines in which no match can lie: each ends with a newline,
// except that at_end lets the last one end at n. May return 0 at any time.
size_t shortcuts_skip(shortcuts *f, const char *text, size_t n, int at_end);

// Searches as my_regexec does, with the same result (1, 0 or REGEX_FAILED)
// and the same entry 0, but the groups the template never reads may be left
// null.
int shortcuts_search(shortcuts *f, char *string, int len, int bol);

// For substitute_line: replaces every match in the `len` bytes at `line`
// as it does, writing the new line into `out`, where the shortcuts find
// each match and expand the template themselves (the exact automaton's
// patterns); the line's first match is the one in prog's entries.
// Returns as substitute_line does, or WALK_NOT_TAKEN when the line is
// left to it. REQUIRES: the last search was shortcuts_search's of the
// whole line, and matched; the template is the one shortcuts_make was
// given.
enum { WALK_NOT_TAKEN = 1 };
int shortcuts_substitute(shortcuts *f, char *line, size_t len, text_buf *out);

// For tests: from now on every answer of shortcuts_search is checked
// against the library asked as my_regexec asks it, with a copy of the
// pattern compiled from `pattern` (the one shortcuts_make was given), and
// the first difference kept. Where the shortcuts have two ways to the
// same answer, the searches take each in turn. Returns 0, or 1 when
// memory ran out.
int shortcuts_audit(shortcuts *f, const char *pattern);

// The first answer the check found wrong, described; "" while none was.
const char *shortcuts_audit_failure(const shortcuts *f);

// The answers checked so far; with `exact`, those of them that the exact
// automaton found (spandfa.h).
long shortcuts_audit_count(const shortcuts *f, int exact);

#endif

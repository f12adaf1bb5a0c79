// A small automaton that tells, one byte at a time, whether a pattern may
// match in a line: it follows the widened tree of the pattern, with every
// assertion taken to hold, so it never misses a line that the library
// would match, but may let pass one that the library would not.
#ifndef TROVANE_LINEDFA_H
#define TROVANE_LINEDFA_H

#include <stddef.h>

#include "graph.h"

struct line_dfa;

// What the byte before a text is to the pattern.
enum { BEFORE_LINE = 0, BEFORE_WORD = 1, BEFORE_OTHER = 2 };

// Builds the automaton over `graph`, which must outlive it; `opening` is
// the pattern's opening assertion (or NO_OPENING), word[c] nonzero when c
// is a word character as the library decides it. An anchored automaton
// serves only line_dfa_first_start, the other only the rest. Returns null
// when memory ran out.
line_dfa *line_dfa_make(const pattern_graph *graph, int opening, const unsigned char *word,
                        int anchored);

void line_dfa_free(line_dfa *d);

// The start of the first line in text[0..n) in which the pattern may
// match, or null when there is none among the whole lines (the last line
// counts as whole when at_end). REQUIRES: text begins a line.
const char *line_dfa_first_line(line_dfa *d, const char *text, size_t n, int at_end);

// Nonzero when the pattern may match in text[0..n), which runs to the end
// of its line, after a byte that was `before`.
int line_dfa_may_match(line_dfa *d, const char *text, size_t n, int before);

#define NO_START ((size_t)-1)

// The first place in text[0..n] (n included: an empty match at the end)
// where a match may begin; text runs to the end of its line and comes
// after a byte that was `before`. NO_START when there is none. Having looked at about `budget` bytes it stops,
// sets *gave_up and gives the place it reached. *tried counts the places
// before it where a match seemed to begin and then did not.
// REQUIRES: an anchored automaton.
size_t line_dfa_first_start(line_dfa *d, const char *text, size_t n, int before, size_t budget,
                            int *gave_up, int *tried);

#endif

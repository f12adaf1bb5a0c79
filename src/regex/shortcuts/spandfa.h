// An automaton that finds the library's whole match without the library:
// from a place, the longest text that the pattern matches there. Run
// from the leftmost place where it finds one, that is the match that the
// library reports (POSIX: the leftmost start, and there the longest end),
// for the patterns that span_dfa_exact accepts.
#ifndef TROVANE_SPANDFA_H
#define TROVANE_SPANDFA_H

#include <stddef.h>

#include "graph.h"

struct span_dfa;

#define SPAN_NONE ((size_t)-1)
#define SPAN_FAILED ((size_t)-2)   // memory ran out: ask the library

// Nonzero when the automaton over `graph` finds exactly the library's
// match. The acceptance rule:
// - the graph is not widened: no back-reference, every interval spelt
//   out (graph.cpp gives the sizes);
// - assertions stand only at the two ends of the top level, which is one
//   branch (EDGES_ONLY), or nowhere: inside groups, alternatives and
//   repetitions, and between atoms, the library does not always keep to
//   them (see linedfa.cpp);
// - no case folding (the caller's to check).
// The library has one more fault the automaton does not share: an empty
// match found where a search begins can be moved on by the bytes after it
// (`B*\B` in "zB." searched from 1 is answered with an empty match at 2).
// Where the automaton finds an empty match in a pattern with assertions,
// the library must be asked.
int span_dfa_exact(const pattern_facts *facts, const pattern_graph *graph);

// Builds the automaton over `graph`, which must outlive it. word[c] is
// nonzero for the library's word characters; newline_anchor tells whether
// a newline byte counts for ^ and $; with `floating`, for span_dfa_starts
// only, a match may begin after any byte read. Returns null when memory
// ran out.
span_dfa *span_dfa_make(const pattern_graph *graph, const unsigned char *word,
                        int newline_anchor, int floating);

void span_dfa_free(span_dfa *d);

// What byte c is beside a place (a SIDE_ value, never SIDE_EDGE).
int span_dfa_side(const span_dfa *d, unsigned char c);

// The end of the longest match that begins at text + at, in text[0..n),
// SPAN_NONE when none begins there, or SPAN_FAILED. `before` is what lies
// before text[at]: SIDE_EDGE at the start of the text searched, else the
// span_dfa_side of text[at - 1]. *read tells how many bytes it read.
size_t span_dfa_longest(span_dfa *d, const char *text, size_t n, size_t at, int before,
                        size_t *read);

// For an automaton over a reversed graph: the smallest s such that
// text[s..at) is a match, read backwards from `at`, or SPAN_NONE, or
// SPAN_FAILED. `after` is what lies after text[at - 1] (SIDE_EDGE at the
// end of the text searched), `edge` what lies before text[0].
size_t span_dfa_back(span_dfa *d, const char *text, size_t at, int after, int edge);

// For a floating automaton over a reversed graph: reads text[from..n)
// backwards, the end of the text at n, and sets starts[i], for from < i
// <= n, nonzero when a match of the pattern (forwards) begins at i after
// the byte text[i - 1], and zero when none does (starts[n] too: for an
// empty match at the end). Returns 0, or 1 when memory ran out.
int span_dfa_starts(span_dfa *d, const char *text, size_t from, size_t n, unsigned char *starts);

// Bytes that can begin a match: first[c] nonzero for each; null when a
// match may be empty, and so may begin before any byte or at the end.
// Not for an automaton over a reversed graph, nor the two below.
const unsigned char *span_dfa_first_bytes(const span_dfa *d);

// Bytes that can begin a match after a byte that is `before` (a SIDE_);
// null when a match may be empty.
const unsigned char *span_dfa_begins(const span_dfa *d, int before);

// Nonzero when a match can begin only after SIDE_EDGE or SIDE_NEWLINE.
int span_dfa_line_start_only(const span_dfa *d);

#endif

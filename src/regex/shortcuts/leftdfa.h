// One pass forward over a text that finds where the library's match ends:
// the longest match from the leftmost place where one begins. Its states
// are ordered sets of graph states, one set for each place a match began
// (the earliest first); once a match is seen, no more places are begun
// and the sets of later places are dropped. The place itself is then
// found by a pass backwards from the end (span_dfa_back). The same
// patterns as for the exact automaton (span_dfa_exact).
#ifndef TROVANE_LEFTDFA_H
#define TROVANE_LEFTDFA_H

#include <stddef.h>

#include "graph.h"

struct left_dfa;

// Builds the automaton over `graph`, which must outlive it; side[c] is the
// SIDE_ of byte c (spandfa.h). Returns null when the graph is too big for
// it or memory ran out.
left_dfa *left_dfa_make(const pattern_graph *graph, const unsigned char *side);

void left_dfa_free(left_dfa *d);

// Reads text[at..n), matches beginning anywhere from `at` on, after a byte
// that is `before`. Returns the end of the leftmost longest match, SPAN_NONE
// when there is none up to *idle, or SPAN_FAILED when memory ran out.
// *idle is n, or the place after which nothing was under way and no match
// was seen: matches that begin there or later are yet to be sought.
size_t left_dfa_end(left_dfa *d, const char *text, size_t n, size_t at, int before, size_t *idle);

#endif

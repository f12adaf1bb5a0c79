// The graph of a pattern's tree that both automata follow (linedfa.h and
// spandfa.h): one state for each byte test, fork and assertion, and one
// where a match ends. Each automaton is a set of graph states reached
// after some bytes; they share one graph.
#ifndef TROVANE_GRAPH_H
#define TROVANE_GRAPH_H

#include <stdint.h>

#include "pattern_facts.h"

#define GRAPH_MAX 256
#define SET_WORDS (GRAPH_MAX / 64)

enum { G_BYTES, G_FORK, G_ASSERT, G_MATCH };

// Numbers that name no graph state: a way not made, or a piece of graph
// that did not fit.
enum { NO_STATE = -1, NO_ROOM = -2 };

struct graph_state {
    unsigned char kind;
    unsigned char value;      // for G_ASSERT: its ASSERT_
    short out, out1;          // out1: the other way of a fork
};

struct pattern_graph {
    int states;
    int start;
    int match;
    // An interval spelt out only up to a size, a larger one taken as * or
    // +, and a back-reference as any string: the graph then matches more
    // than the pattern.
    int widened;
    int reversed;             // it matches the texts of the pattern read backwards
    graph_state g[GRAPH_MAX];
    unsigned char bytes[GRAPH_MAX][256];   // for G_BYTES: the bytes it takes
};

// Builds the graph of the tree in `facts`, or with `reversed` of the tree
// read backwards; members[i][c] is nonzero when class i matches byte c.
// Returns null when it does not fit or memory ran out.
pattern_graph *graph_make(const pattern_facts *facts, const unsigned char (*members)[256],
                          int reversed);

void graph_free(pattern_graph *g);

// What a byte is to the assertions: beside a place, the edge of the text
// (its start before it, its end after it), a word character, a newline
// (where the library's newline rules apply) or another byte.
enum { SIDE_EDGE, SIDE_WORD, SIDE_NEWLINE, SIDE_OTHER };

// The byte tests reachable from `set` without reading a byte, between a
// byte that is `before` and one that is `next` (SIDE_ values), every
// assertion decided as the library decides it (in a reversed graph, with
// the two sides the other way round). Returns 1 when the match state is
// among them.
int graph_closure(const pattern_graph *gr, const uint64_t *set, int before, int next,
                  uint64_t *tests);

// As graph_closure, with every assertion taken to hold.
int graph_closure_wide(const pattern_graph *gr, const uint64_t *set, uint64_t *tests);

// The graph states after reading c in `tests`; returns 0 when there are none.
int graph_after(const pattern_graph *gr, const uint64_t *tests, unsigned char c, uint64_t *after);

// Sets bit i of a state set.
static inline void set_add(uint64_t *set, int i)
{
    set[i / 64] |= 1ULL << (i % 64);
}

static inline int set_has(const uint64_t *set, int i)
{
    return (int)(set[i / 64] >> (i % 64) & 1);
}

#endif

// The exact automaton: a state is the set of graph states reached from
// one place after some bytes, with what the byte last read was; every
// assertion is decided where it stands, from that byte and the next. The
// entry for a byte tells the next state and whether a match ended before
// the byte (which the byte decides, when an assertion ends the pattern).
// A table that fills up is emptied and built again.
#include <stdlib.h>
#include <string.h>

#include "spandfa.h"
#include "states.h"

// Entries: the next state's number times 256, plus MATCHED_BEFORE when a
// match ends before the byte; or T_UNKNOWN, or one of these.
enum { T_DEAD = -2, T_DEAD_MATCHED = -3 };
enum { MATCHED_BEFORE = 1 };

struct span_dfa {
    const pattern_graph *graph;
    int floating;               // a match may begin at every place: the start joins each state
    int sided;                  // the graph has assertions: states keep what came before
    unsigned char side[256];    // SIDE_ of each byte
    state_table t;
    int first[4];               // the state at the start, for each SIDE_ before it
    int broken;                 // memory ran out: the automaton is of no use
    int may_be_empty;
    int line_start_only;
    unsigned char first_bytes[256];
    unsigned char begins[4][256];   // nonzero: a match may begin with byte c after a byte that is b
};

int span_dfa_exact(const pattern_facts *facts, const pattern_graph *graph)
{
    return !graph->widened && !facts->widened && !facts->backrefs
           && facts->assertions != EDGES_INSIDE;
}

static int find_state(span_dfa *d, const uint64_t *set, int before);

// Empties the table and makes the first states again. Returns 0, or 1
// when memory ran out.
static int flush(span_dfa *d)
{
    uint64_t begin[SET_WORDS] = { 0 };
    set_add(begin, d->graph->start);
    states_clear(&d->t);
    for (int b = 0; b < 4; b++)
        if ((d->first[b] = find_state(d, begin, b)) < 0)
            return 1;
    return 0;
}

// The number of state (set, before), added when new; NO_STATE when memory
// ran out. A full table is flushed first, which voids every other number.
static int find_state(span_dfa *d, const uint64_t *set, int before)
{
    if (!d->sided)
        before = SIDE_OTHER;
    int i = states_find(&d->t, set, before);
    if (i == STATES_FULL)
        return flush(d) ? NO_STATE : find_state(d, set, before);
    return i < 0 ? NO_STATE : i;
}

// Works out and gives the entry for byte c in state i; after a flush
// state i is gone and only the entry given tells where to go on.
static int step(span_dfa *d, int i, unsigned char c)
{
    uint64_t tests[SET_WORDS];
    uint64_t after[SET_WORDS];
    int side = d->side[c];
    int matched = graph_closure(d->graph, states_set(&d->t, i), d->t.state[i].before, side, tests);
    if (!graph_after(d->graph, tests, c, after) && !d->floating)
        return d->t.trans[(size_t)i * 256 + c] = matched ? T_DEAD_MATCHED : T_DEAD;
    if (d->floating)
        set_add(after, d->graph->start);
    int count = d->t.count;
    int j = find_state(d, after, side);
    if (j < 0) {
        d->broken = 1;
        return T_DEAD;
    }
    int t = j * 256 + (matched ? MATCHED_BEFORE : 0);
    if (d->t.count >= count)
        d->t.trans[(size_t)i * 256 + c] = t;
    return t;
}

// Whether a match ends in state i before a byte that is `next`.
__attribute__((noinline)) static int match_before(span_dfa *d, int i, int next)
{
    uint64_t tests[SET_WORDS];
    return graph_closure(d->graph, states_set(&d->t, i), d->t.state[i].before, next, tests);
}

// Out of line: its array would cost every search a stack check.
__attribute__((noinline)) static int match_at_end(span_dfa *d, int i)
{
    dfa_state *st = &d->t.state[i];
    if (st->at_end == AT_END_UNKNOWN) {
        uint64_t tests[SET_WORDS];
        st->at_end = graph_closure(d->graph, states_set(&d->t, i), st->before, SIDE_EDGE, tests);
    }
    return st->at_end;
}

// Works out which bytes can begin a match, whether a match may be empty,
// and whether one can begin only at the start of a line.
static void study_start(span_dfa *d)
{
    const pattern_graph *gr = d->graph;
    uint64_t begin[SET_WORDS] = { 0 };
    set_add(begin, gr->start);
    d->line_start_only = 1;
    for (int b = SIDE_EDGE; b <= SIDE_OTHER; b++)
        for (int next = SIDE_EDGE; next <= SIDE_OTHER; next++) {
            uint64_t tests[SET_WORDS];
            if (graph_closure(gr, begin, b, next, tests))
                d->may_be_empty = 1;
            // The bytes that are `next` and that a test here takes.
            for (int s = 0; s < gr->states; s++) {
                if (!set_has(tests, s))
                    continue;
                for (int c = 0; c < 256; c++)
                    if (gr->bytes[s][c] && d->side[c] == next) {
                        d->first_bytes[c] = 1;
                        d->begins[b][c] = 1;
                        d->line_start_only &= b == SIDE_EDGE || b == SIDE_NEWLINE;
                    }
            }
        }
    if (d->may_be_empty)
        d->line_start_only = 0;
}

span_dfa *span_dfa_make(const pattern_graph *graph, const unsigned char *word,
                        int newline_anchor, int floating)
{
    span_dfa *d = (span_dfa *)calloc(1, sizeof *d);
    if (!d)
        return 0;
    d->graph = graph;
    d->floating = floating;
    for (int s = 0; s < graph->states; s++)
        d->sided |= graph->g[s].kind == G_ASSERT;
    for (int c = 0; c < 256; c++)
        d->side[c] = word[c] ? SIDE_WORD : c == '\n' && newline_anchor ? SIDE_NEWLINE : SIDE_OTHER;
    if (states_init(&d->t, SET_KEY)) {
        free(d);
        return 0;
    }
    if (flush(d)) {
        span_dfa_free(d);
        return 0;
    }
    if (!graph->reversed)
        study_start(d);   // the places where a match may begin, of no use backwards
    return d;
}

void span_dfa_free(span_dfa *d)
{
    if (!d)
        return;
    states_free(&d->t);
    free(d);
}

int span_dfa_side(const span_dfa *d, unsigned char c)
{
    return d->side[c];
}

const unsigned char *span_dfa_first_bytes(const span_dfa *d)
{
    return d->may_be_empty ? 0 : d->first_bytes;
}

int span_dfa_line_start_only(const span_dfa *d)
{
    return d->line_start_only;
}

const unsigned char *span_dfa_begins(const span_dfa *d, int before)
{
    return d->may_be_empty ? 0 : d->begins[before];
}

size_t span_dfa_longest(span_dfa *d, const char *text, size_t n, size_t at, int before,
                        size_t *read)
{
    const unsigned char *p = (const unsigned char *)text;
    size_t last = SPAN_NONE;
    size_t row = (size_t)d->first[d->sided ? before : SIDE_OTHER] * 256;
    size_t k = at;
    for (;;) {
        const int *trans = d->t.trans;
        int t = 0;
        while (k < n && (t = trans[row + p[k]]) >= 0) {
            if (t & MATCHED_BEFORE)
                last = k;
            row = (size_t)(t & ~255);
            k++;
        }
        if (k == n)
            break;
        if (t == T_UNKNOWN)
            t = step(d, (int)(row / 256), p[k]);
        if (t < 0) {
            if (t == T_DEAD_MATCHED)
                last = k;
            *read = k - at;
            return d->broken ? SPAN_FAILED : last;
        }
        if (t & MATCHED_BEFORE)
            last = k;
        row = (size_t)(t & ~255);
        k++;
    }
    if (match_at_end(d, (int)(row / 256)))
        last = n;
    *read = n - at;
    return last;
}

size_t span_dfa_back(span_dfa *d, const char *text, size_t at, int after, int edge)
{
    const unsigned char *p = (const unsigned char *)text;
    size_t last = SPAN_NONE;
    size_t row = (size_t)d->first[d->sided ? after : SIDE_OTHER] * 256;
    size_t k = at;
    for (;;) {
        const int *trans = d->t.trans;
        int t = 0;
        while (k > 0 && (t = trans[row + p[k - 1]]) >= 0) {
            if (t & MATCHED_BEFORE)
                last = k;
            row = (size_t)(t & ~255);
            k--;
        }
        if (k == 0)
            break;
        if (t == T_UNKNOWN)
            t = step(d, (int)(row / 256), p[k - 1]);
        if (t < 0) {
            if (t == T_DEAD_MATCHED)
                last = k;
            return d->broken ? SPAN_FAILED : last;
        }
        if (t & MATCHED_BEFORE)
            last = k;
        row = (size_t)(t & ~255);
        k--;
    }
    int i = (int)(row / 256);
    if (edge == SIDE_EDGE ? match_at_end(d, i) : match_before(d, i, edge))
        last = 0;
    return last;
}

int span_dfa_starts(span_dfa *d, const char *text, size_t from, size_t n, unsigned char *starts)
{
    const unsigned char *p = (const unsigned char *)text;
    const int *trans = d->t.trans;
    size_t row = (size_t)d->first[d->sided ? SIDE_EDGE : SIDE_OTHER] * 256;
    for (size_t k = n; k > from; k--) {
        int t = trans[row + p[k - 1]];
        if (__builtin_expect(t == T_UNKNOWN, 0)) {
            t = step(d, (int)(row / 256), p[k - 1]);
            if (d->broken)
                return 1;
            trans = d->t.trans;   // a new state may have moved the table
        }
        starts[k] = (unsigned char)(t & MATCHED_BEFORE);
        row = (size_t)(t & ~255);
    }
    return 0;
}

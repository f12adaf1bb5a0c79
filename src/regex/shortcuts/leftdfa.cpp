// A state's key gives each graph state the rank of the place its threads
// began: 0 absent, 1 the earliest place still under way, and so on. A
// graph state that the threads of an earlier place reach is dropped from
// the later ones: from there the earlier place matches whatever the later
// one would, and is preferred. So every rank holds at least one graph
// state, and a key has no more ranks than the graph has states.
#include <stdlib.h>
#include <string.h>

#include "leftdfa.h"
#include "spandfa.h"
#include "states.h"

// Entries: the next state's number times 256, plus these flags; or
// T_UNKNOWN, or one of the ends below.
enum { MATCHED_BEFORE = 1, GOES_IDLE = 2 };
enum { T_DEAD = -2, T_DEAD_MATCHED = -3 };

// A state's `before`: the SIDE_ of the byte last read, plus SEEN once a
// match was seen (no more places are begun).
enum { SEEN = 4 };

#define KEY_MAX GRAPH_MAX

struct left_dfa {
    const pattern_graph *graph;
    unsigned char side[256];
    state_table t;
    int first[4];   // the idle state after a byte of each SIDE_
    int broken;
};

static int find_state(left_dfa *d, const unsigned char *key, int before);

static int flush(left_dfa *d)
{
    unsigned char idle[KEY_MAX] = { 0 };
    states_clear(&d->t);
    for (int b = 0; b < 4; b++)
        if ((d->first[b] = find_state(d, idle, b)) < 0)
            return 1;
    return 0;
}

static int find_state(left_dfa *d, const unsigned char *key, int before)
{
    int i = states_find(&d->t, key, before);
    if (i == STATES_FULL)
        return flush(d) ? NO_STATE : find_state(d, key, before);
    return i < 0 ? NO_STATE : i;
}

// The sets of state i's key in order, and the start as the last one when
// places are still begun. Returns how many.
static int sets_of(const left_dfa *d, const unsigned char *key, int seen,
                   uint64_t (*sets)[SET_WORDS])
{
    const pattern_graph *gr = d->graph;
    int ranks = 0;
    for (int g = 0; g < gr->states; g++)
        if (key[g] > ranks)
            ranks = key[g];
    memset(sets, 0, (size_t)(ranks + 1) * sizeof *sets);
    for (int g = 0; g < gr->states; g++)
        if (key[g])
            set_add(sets[key[g] - 1], g);
    if (!seen)
        set_add(sets[ranks++], gr->start);
    return ranks;
}

// The rank of the first set in which a match ends before a byte that is
// `next` (0: none); with c >= 0 also the key after reading c.
static int advance(const left_dfa *d, int i, int next, int c, unsigned char *key)
{
    const pattern_graph *gr = d->graph;
    uint64_t sets[KEY_MAX + 1][SET_WORDS];
    const dfa_state *st = &d->t.state[i];
    int count = sets_of(d, states_key(&d->t, i), st->before & SEEN, sets);
    uint64_t taken[SET_WORDS] = { 0 };
    int ranks = 0;
    if (key)
        memset(key, 0, d->t.key_bytes);
    for (int r = 0; r < count; r++) {
        uint64_t tests[SET_WORDS], after[SET_WORDS];
        int matched = graph_closure(gr, sets[r], st->before & ~SEEN, next, tests);
        if (c >= 0 && graph_after(gr, tests, (unsigned char)c, after)) {
            int any = 0;
            for (int g = 0; g < gr->states; g++)
                if (set_has(after, g) && !set_has(taken, g)) {
                    set_add(taken, g);
                    key[g] = (unsigned char)(ranks + 1);
                    any = 1;
                }
            ranks += any;
        }
        if (matched)
            return r + 1;   // the later places are dropped
    }
    return 0;
}

static int step(left_dfa *d, int i, unsigned char c)
{
    unsigned char key[KEY_MAX];
    int side = d->side[c];
    int matched = advance(d, i, side, c, key);
    int seen = matched || (d->t.state[i].before & SEEN);
    int any = 0;
    for (int g = 0; g < d->graph->states; g++)
        any |= key[g];
    if (!any && seen)
        return d->t.trans[(size_t)i * 256 + c] = matched ? T_DEAD_MATCHED : T_DEAD;
    int count = d->t.count;
    int j = find_state(d, key, side | (seen ? SEEN : 0));
    if (j < 0) {
        d->broken = 1;
        return T_DEAD;
    }
    int t = j * 256 | (matched ? MATCHED_BEFORE : 0) | (any ? 0 : GOES_IDLE);
    if (d->t.count >= count)
        d->t.trans[(size_t)i * 256 + c] = t;
    return t;
}

static int match_at_end(left_dfa *d, int i)
{
    dfa_state *st = &d->t.state[i];
    if (st->at_end == AT_END_UNKNOWN)
        st->at_end = advance(d, i, SIDE_EDGE, -1, 0) != 0;
    return st->at_end;
}

left_dfa *left_dfa_make(const pattern_graph *graph, const unsigned char *side)
{
    if (graph->states >= 255)
        return 0;   // ranks are kept in a byte
    left_dfa *d = (left_dfa *)calloc(1, sizeof *d);
    if (!d)
        return 0;
    d->graph = graph;
    memcpy(d->side, side, sizeof d->side);
    if (states_init(&d->t, ((size_t)graph->states + 7) / 8 * 8)) {
        free(d);
        return 0;
    }
    if (flush(d)) {
        left_dfa_free(d);
        return 0;
    }
    return d;
}

void left_dfa_free(left_dfa *d)
{
    if (!d)
        return;
    states_free(&d->t);
    free(d);
}

size_t left_dfa_end(left_dfa *d, const char *text, size_t n, size_t at, int before, size_t *idle)
{
    const unsigned char *p = (const unsigned char *)text;
    size_t last = SPAN_NONE;
    size_t row = (size_t)d->first[before] * 256;
    size_t k = at;
    *idle = n;
    while (k < n) {
        int t = d->t.trans[row + p[k]];
        if (t == T_UNKNOWN)
            t = step(d, (int)(row / 256), p[k]);
        if (t < 0) {
            if (t == T_DEAD_MATCHED)
                last = k;
            return d->broken ? SPAN_FAILED : last;
        }
        if (t & MATCHED_BEFORE)
            last = k;
        row = (size_t)(t & ~255);
        k++;
        if ((t & GOES_IDLE) && k < n) {
            *idle = k;
            return SPAN_NONE;
        }
    }
    if (match_at_end(d, (int)(row / 256)))
        last = n;
    return last;
}

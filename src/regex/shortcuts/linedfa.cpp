// The pattern's widened tree becomes a graph of states (one per byte test
// and fork), and the graph a deterministic automaton, built lazily: a
// state is the set of graph states reached after some bytes. Assertions
// are taken to hold always. The library does not always keep to them: it
// matches y(\W*x|\<-0)+ in "y-x\r-0", whose \< stands between \r and -,
// (A*|y)\1^ in "dyyA" after the d, and \.?[b -Ax]\>.|[^][:upper:][:punct:]]()|.bxx |xxb\SB{2}
// at ".. ", whose \> stands between two dots; an automaton that held them
// to what they say would turn such lines away. Only an assertion that
// opens the pattern is kept, where a match may begin: there the library
// decides it before anything else. For it a state also knows what the
// byte last read was (a word character or not; the start of the line
// counts apart).
//
// Two automata are made: in the one that finds lines, a match may begin
// at every byte, so the graph's start is added at each step; the one that
// finds where a match may begin sets out from one place. Each keeps a
// bounded number of states; when it would need more, it gives up and
// lets everything pass.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "linedfa.h"

#define GRAPH_MAX 256
#define STATE_MAX 2048
#define SET_WORDS (GRAPH_MAX / 64)

enum { G_BYTES, G_FORK, G_MATCH };

// Entries of the transition table: the next state's number times 256 (the
// start of its row), or one of these. T_DEAD leads to a state from which
// no match can be reached.
enum { T_UNKNOWN = -1, T_MATCH = -2, T_NEWLINE = -3, T_DEAD = -4 };

// Numbers that name no state: of the graph, a way not made (yet), or a
// piece of graph that did not fit; of the automaton, one with no room.
enum { NO_STATE = -1, NO_ROOM = -2 };

enum { AT_END_UNKNOWN = -1 };

struct graph_state {
    unsigned char kind;
    short out, out1;      // out1: the other way of a fork
};

struct dfa_state {
    uint64_t set[SET_WORDS];   // graph states reached
    int before;                // BEFORE_ of the byte last read, when there is an opening
    int at_end;                // 1 when a match ends where the bytes end, or AT_END_UNKNOWN
};

// What follows a place: a word character, another byte, or the end.
enum { NEXT_WORD, NEXT_OTHER, NEXT_END };

struct line_dfa {
    int states;
    graph_state g[GRAPH_MAX];
    unsigned char bytes[GRAPH_MAX][256];   // for G_BYTES: the bytes it takes
    int start;
    int anchored;              // matches begin where the run sets out, nowhere else
    int broken;                // too many states: everything may match
    int count, cap;
    dfa_state *state;
    int *trans;                // cap * 256 entries
    int *slot;                 // hash table of state numbers + 1; 0 free
    int slots;
    int opening;               // the ASSERT_ every match begins with, or NO_OPENING
    unsigned char word[256];
    int first[3];              // the state before any byte, for each BEFORE_
};

// Whether a match may begin between a byte that was `before` and one that
// is `next`, as far as the opening assertion goes.
static int may_begin(const line_dfa *d, int before, int next)
{
    int word_before = before == BEFORE_WORD;
    int word_next = next == NEXT_WORD;
    switch (d->opening) {
    case ASSERT_LINE_START: return before == BEFORE_LINE;
    case ASSERT_LINE_END: return next == NEXT_END;
    case ASSERT_WORD_START: return !word_before && word_next;
    case ASSERT_WORD_END: return word_before && !word_next;
    case ASSERT_BOUNDARY: return word_before != word_next;
    case ASSERT_INSIDE: return word_before == word_next;
    }
    return 1;
}

// Adds a graph state; NO_ROOM when the graph is full or `out` did not fit.
static int add_state(line_dfa *d, int kind, int out, int out1)
{
    if (d->states == GRAPH_MAX || out == NO_ROOM)
        return NO_ROOM;
    graph_state *s = &d->g[d->states];
    s->kind = (unsigned char)kind;
    s->out = (short)out;
    s->out1 = (short)out1;
    return d->states++;
}

static int add_bytes(line_dfa *d, const unsigned char *take, int out)
{
    int s = add_state(d, G_BYTES, out, NO_STATE);
    if (s >= 0)
        memcpy(d->bytes[s], take, 256);
    return s;
}

static int tree_size(const pattern_facts *f, int t)
{
    const tree_node *n = &f->node[t];
    switch (n->kind) {
    case TREE_CAT:
    case TREE_ALT:
        return 1 + tree_size(f, n->a) + tree_size(f, n->b);
    case TREE_STAR:
    case TREE_PLUS:
    case TREE_QUEST:
    case TREE_REPEAT:
        return 1 + tree_size(f, n->a);
    }
    return 1;
}

static int build_loop(line_dfa *d, const pattern_facts *f, const unsigned char (*members)[256],
                      int kind, int t, int next);

// Builds the graph of tree node t followed by graph state `next`, from
// the end backwards. Returns the first state, or NO_ROOM when it does not fit.
static int build(line_dfa *d, const pattern_facts *f, const unsigned char (*members)[256],
                 int t, int next)
{
    if (next == NO_ROOM)
        return NO_ROOM;
    const tree_node *n = &f->node[t];
    unsigned char take[256];
    switch (n->kind) {
    case TREE_EMPTY:
    case TREE_ASSERT:
        return next;
    case TREE_CHAR:
        memset(take, 0, sizeof take);
        take[n->value] = 1;
        return add_bytes(d, take, next);
    case TREE_CLASS:
        return add_bytes(d, members[n->value], next);
    case TREE_ANY: {
        int fork = add_state(d, G_FORK, NO_STATE, next);
        memset(take, 1, sizeof take);
        int any = add_bytes(d, take, fork);
        if (fork < 0 || any < 0)
            return NO_ROOM;
        d->g[fork].out = (short)any;
        return fork;
    }
    case TREE_CAT:
        return build(d, f, members, n->a, build(d, f, members, n->b, next));
    case TREE_ALT: {
        int a = build(d, f, members, n->a, next);
        int b = build(d, f, members, n->b, next);
        return b == NO_ROOM ? NO_ROOM : add_state(d, G_FORK, a, b);
    }
    case TREE_QUEST:
        return add_state(d, G_FORK, build(d, f, members, n->a, next), next);
    case TREE_STAR:
    case TREE_PLUS:
        return build_loop(d, f, members, n->kind, n->a, next);
    case TREE_REPEAT: {
        // Small intervals are spelt out: the first copies must come, the
        // others may; a large one is taken as * or +.
        int low = n->value;
        int high = n->b;
        int copies = low + (high == NO_MOST ? 1 : high - low);
        if (low > 8 || (high != NO_MOST && high - low > 8) || copies * tree_size(f, n->a) > 96)
            return build_loop(d, f, members, low ? TREE_PLUS : TREE_STAR, n->a, next);
        int rest = high == NO_MOST ? build_loop(d, f, members, TREE_STAR, n->a, next) : next;
        for (int i = 0; high != NO_MOST && i < high - low; i++)
            rest = add_state(d, G_FORK, build(d, f, members, n->a, rest), rest);
        for (int i = 0; i < low; i++)
            rest = build(d, f, members, n->a, rest);
        return rest;
    }
    }
    return NO_ROOM;
}

// Tree node t, any number of times (kind TREE_STAR) or once or more
// (TREE_PLUS), before `next`.
static int build_loop(line_dfa *d, const pattern_facts *f, const unsigned char (*members)[256],
                      int kind, int t, int next)
{
    int fork = add_state(d, G_FORK, NO_STATE, next);
    if (fork < 0)
        return NO_ROOM;
    int body = build(d, f, members, t, fork);
    if (body < 0)
        return NO_ROOM;
    d->g[fork].out = (short)body;
    return kind == TREE_STAR ? fork : body;
}

// The byte tests reachable from `set` without reading a byte (and from
// the start, unless anchored, when a match may begin between `before` and
// `next`). Returns 1 when the match state is among them.
static int closure(const line_dfa *d, const uint64_t *set, int before, int next, uint64_t *tests)
{
    uint64_t seen[SET_WORDS] = { 0 };
    short stack[GRAPH_MAX * 2];
    int top = 0;
    int matched = 0;
    memset(tests, 0, SET_WORDS * sizeof *tests);
    for (int i = 0; i < d->states; i++)
        if (set[i / 64] >> (i % 64) & 1)
            stack[top++] = (short)i;
    if (!d->anchored && may_begin(d, before, next))
        stack[top++] = (short)d->start;
    while (top) {
        int s = stack[--top];
        if (s < 0 || (seen[s / 64] >> (s % 64) & 1))
            continue;
        seen[s / 64] |= 1ULL << (s % 64);
        const graph_state *g = &d->g[s];
        if (g->kind == G_BYTES) {
            tests[s / 64] |= 1ULL << (s % 64);
        } else if (g->kind == G_MATCH) {
            matched = 1;
        } else {
            stack[top++] = g->out;
            stack[top++] = g->out1;
        }
    }
    return matched;
}

static unsigned hash_state(const uint64_t *set, int before)
{
    uint64_t h = 0x9E3779B97F4A7C15ULL * (uint64_t)(before + 1);
    for (int i = 0; i < SET_WORDS; i++)
        h = (h ^ set[i]) * 0xFF51AFD7ED558CCDULL;
    return (unsigned)(h >> 32);
}

// The number of the state (set, before), added when new; NO_STATE when
// there is no room for it. Without an opening, what came before does not
// count.
static int find_state(line_dfa *d, const uint64_t *set, int before)
{
    if (d->opening == NO_OPENING)
        before = BEFORE_OTHER;
    unsigned h = hash_state(set, before) & (unsigned)(d->slots - 1);
    for (;; h = (h + 1) & (unsigned)(d->slots - 1)) {
        int i = d->slot[h] - 1;
        if (i < 0)
            break;
        if (d->state[i].before == before && !memcmp(d->state[i].set, set, sizeof d->state[i].set))
            return i;
    }
    if (d->count == STATE_MAX)
        return NO_STATE;
    if (d->count == d->cap) {
        int cap = d->cap ? d->cap * 2 : 16;
        dfa_state *st = (dfa_state *)realloc(d->state, (size_t)cap * sizeof *st);
        if (st)
            d->state = st;
        int *tr = st ? (int *)realloc(d->trans, (size_t)cap * 256 * sizeof *tr) : 0;
        if (!tr)
            return NO_STATE;
        d->trans = tr;
        d->cap = cap;
    }
    int i = d->count++;
    memcpy(d->state[i].set, set, sizeof d->state[i].set);
    d->state[i].before = before;
    d->state[i].at_end = AT_END_UNKNOWN;
    int *row = d->trans + (size_t)i * 256;
    for (int c = 0; c < 256; c++)
        row[c] = T_UNKNOWN;
    row['\n'] = T_NEWLINE;
    d->slot[h] = i + 1;
    return i;
}

// Works out the entry for byte c in state i.
static void step(line_dfa *d, int i, unsigned char c)
{
    uint64_t tests[SET_WORDS];
    int next = d->word[c] ? NEXT_WORD : NEXT_OTHER;
    if (closure(d, d->state[i].set, d->state[i].before, next, tests)) {
        d->trans[(size_t)i * 256 + c] = T_MATCH;
        return;
    }
    uint64_t after[SET_WORDS] = { 0 };
    int empty = 1;
    for (int s = 0; s < d->states; s++)
        if ((tests[s / 64] >> (s % 64) & 1) && d->bytes[s][c] && d->g[s].out >= 0) {
            after[d->g[s].out / 64] |= 1ULL << (d->g[s].out % 64);
            empty = 0;
        }
    // Nothing under way is the end of it when no match can begin further
    // on: anchored, or where only the start of the line may open one.
    if (empty && (d->anchored || d->opening == ASSERT_LINE_START)) {
        d->trans[(size_t)i * 256 + c] = T_DEAD;
        return;
    }
    int j = find_state(d, after, d->word[c] ? BEFORE_WORD : BEFORE_OTHER);
    if (j < 0) {
        d->broken = 1;
        return;
    }
    d->trans[(size_t)i * 256 + c] = j * 256;
}

static int match_at_end(line_dfa *d, int i)
{
    if (d->state[i].at_end == AT_END_UNKNOWN) {
        uint64_t tests[SET_WORDS];
        d->state[i].at_end = closure(d, d->state[i].set, d->state[i].before, NEXT_END, tests);
    }
    return d->state[i].at_end;
}

line_dfa *line_dfa_make(const pattern_facts *facts, const unsigned char (*members)[256],
                        const unsigned char *word, int anchored)
{
    if (facts->root == NODE_GIVEN_UP)
        return 0;
    line_dfa *d = (line_dfa *)calloc(1, sizeof *d);
    if (!d)
        return 0;
    d->anchored = anchored;
    d->opening = facts->opening;
    memcpy(d->word, word, sizeof d->word);
    int match = add_state(d, G_MATCH, NO_STATE, NO_STATE);
    d->start = build(d, facts, members, facts->root, match);
    d->slots = STATE_MAX * 2;
    d->slot = (int *)calloc((size_t)d->slots, sizeof *d->slot);
    uint64_t begin[SET_WORDS] = { 0 };
    if (d->start >= 0 && anchored)
        begin[d->start / 64] |= 1ULL << (d->start % 64);
    for (int b = 0; b < 3; b++)
        d->first[b] = d->start >= 0 && d->slot ? find_state(d, begin, b) : NO_STATE;
    if (d->first[0] < 0 || d->first[1] < 0 || d->first[2] < 0) {
        line_dfa_free(d);
        return 0;
    }
    return d;
}

void line_dfa_free(line_dfa *d)
{
    if (!d)
        return;
    free(d->state);
    free(d->trans);
    free(d->slot);
    free(d);
}

// Runs state *i over p[0..n) up to the first match, newline or dead end.
// Returns the bytes read; *i is then the state reached, *what T_MATCH,
// T_NEWLINE, T_DEAD, or 0 at the end of the bytes.
static size_t run(line_dfa *d, int *i, const unsigned char *p, size_t n, int *what)
{
    size_t row = (size_t)*i * 256;
    size_t k = 0;
    int t = 0;
    for (;;) {
        const int *trans = d->trans;
        while (k < n && (t = trans[row + p[k]]) >= 0) {
            row = (size_t)t;
            k++;
        }
        if (k == n || t != T_UNKNOWN)
            break;
        step(d, (int)(row / 256), p[k]);
        if (d->broken)
            break;
    }
    *i = (int)(row / 256);
    *what = d->broken ? T_MATCH : k == n ? 0 : t;
    return k;
}

const char *line_dfa_first_line(line_dfa *d, const char *text, size_t n, int at_end)
{
    const unsigned char *p = (const unsigned char *)text;
    size_t line = 0;
    size_t at = 0;
    int s = d->first[BEFORE_LINE];
    for (;;) {
        int what;
        at += run(d, &s, p + at, n - at, &what);
        if (what == T_MATCH)
            return text + line;
        if (what == 0)
            break;
        if (what == T_DEAD) {
            const unsigned char *nl = (const unsigned char *)memchr(p + at, '\n', n - at);
            if (!nl)
                return 0;   // this line cannot match, however it goes on
            at = (size_t)(nl - p);
        } else if (match_at_end(d, s)) {   // at a newline
            return text + line;
        }
        line = ++at;
        s = d->first[BEFORE_LINE];
    }
    if (at_end && line < n && match_at_end(d, s))
        return text + line;
    return 0;
}

int line_dfa_may_match(line_dfa *d, const char *text, size_t n, int before)
{
    if (d->opening == ASSERT_LINE_START && before != BEFORE_LINE)
        return 0;
    int s = d->first[before];
    int what;
    run(d, &s, (const unsigned char *)text, n, &what);
    if (what == T_DEAD)
        return 0;
    if (what == T_MATCH || what == T_NEWLINE)
        return 1;
    return match_at_end(d, s);
}

size_t line_dfa_first_start(line_dfa *d, const char *text, size_t n, int before, size_t budget,
                            int *gave_up, int *tried)
{
    const unsigned char *p = (const unsigned char *)text;
    size_t spent = 0;
    *gave_up = 0;
    *tried = 0;
    const int *open_row = d->trans + (size_t)d->first[BEFORE_OTHER] * 256;
    for (size_t i = 0; i <= n; i++) {
        if (i < n && open_row[p[i]] == T_DEAD)
            continue;   // no match begins with this byte
        if (d->opening >= 0) {
            if (d->opening == ASSERT_LINE_START && i > 0)
                return NO_START;   // only the start of the line could have been it
            int b = i == 0 ? before : d->word[p[i - 1]] ? BEFORE_WORD : BEFORE_OTHER;
            int next = i == n ? NEXT_END : d->word[p[i]] ? NEXT_WORD : NEXT_OTHER;
            if (!may_begin(d, b, next))
                continue;
        }
        int s = d->first[BEFORE_OTHER];
        int what;
        spent += run(d, &s, p + i, n - i, &what) + 1;
        open_row = d->trans + (size_t)d->first[BEFORE_OTHER] * 256;
        if (what == T_MATCH || what == T_NEWLINE || d->broken)
            return i;
        if (what == 0 && match_at_end(d, s))
            return i;
        if (spent > budget && i < n) {
            *gave_up = 1;   // nothing before i + 1, as far as it looked
            return i + 1;
        }
        ++*tried;
    }
    return NO_START;
}

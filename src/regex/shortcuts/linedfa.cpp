// The pattern's graph (graph.h) becomes a deterministic automaton, built
// lazily: a state is the set of graph states reached after some bytes.
// Assertions are taken to hold always, and the graph may be widened. The library does not always keep to them: it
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
// bounded number of states; when it would need more, it drops them all
// and builds them again as the bytes need them.
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "linedfa.h"
#include "states.h"

// Entries of the transition table: the next state's number times 256 (the
// start of its row), or T_UNKNOWN, or one of these. T_DEAD leads to a
// state from which no match can be reached.
enum { T_MATCH = -2, T_NEWLINE = -3, T_DEAD = -4 };

// What follows a place: a word character, another byte, or the end.
enum { NEXT_WORD, NEXT_OTHER, NEXT_END };

struct line_dfa {
    const pattern_graph *graph;
    int anchored;              // matches begin where the run sets out, nowhere else
    int broken;                // no memory for a state: everything may match
    state_table t;             // states by the BEFORE_ of the byte last read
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

// The byte tests reachable from `set` without reading a byte (and from
// the start, unless anchored, when a match may begin between `before` and
// `next`). Returns 1 when the match state is among them.
static int closure(const line_dfa *d, const uint64_t *set, int before, int next, uint64_t *tests)
{
    uint64_t from[SET_WORDS];
    memcpy(from, set, sizeof from);
    if (!d->anchored && may_begin(d, before, next))
        set_add(from, d->graph->start);
    return graph_closure_wide(d->graph, from, tests);
}

static int find_state(line_dfa *d, const uint64_t *set, int before);

// Drops every state, when the table is full, and makes the first ones
// again. Returns 0, or 1 when memory ran out.
static int flush(line_dfa *d)
{
    uint64_t begin[SET_WORDS] = { 0 };
    states_clear(&d->t);
    if (d->anchored)
        set_add(begin, d->graph->start);
    for (int b = 0; b < 3; b++)
        if ((d->first[b] = find_state(d, begin, b)) < 0)
            return 1;
    return 0;
}

// The number of the state (set, before), added when new; NO_STATE when
// there is no memory for it. A full table is flushed first: the numbers
// of all other states are then void. Without an opening, what came
// before does not count.
static int find_state(line_dfa *d, const uint64_t *set, int before)
{
    if (d->opening == NO_OPENING)
        before = BEFORE_OTHER;
    int i = states_find(&d->t, set, before);
    if (i == STATES_FULL)
        return flush(d) ? NO_STATE : find_state(d, set, before);
    return i < 0 ? NO_STATE : i;
}

// Works out the entry for byte c in state i, and gives it. When the table
// had to be flushed for the next state, state i is gone and only the
// entry given tells where the run goes on.
static int step(line_dfa *d, int i, unsigned char c)
{
    const pattern_graph *gr = d->graph;
    uint64_t tests[SET_WORDS];
    int next = d->word[c] ? NEXT_WORD : NEXT_OTHER;
    int t;
    if (closure(d, states_set(&d->t, i), d->t.state[i].before, next, tests)) {
        t = T_MATCH;
    } else {
        uint64_t after[SET_WORDS] = { 0 };
        int empty = 1;
        for (int s = 0; s < gr->states; s++)
            if (set_has(tests, s) && gr->bytes[s][c] && gr->g[s].out >= 0) {
                set_add(after, gr->g[s].out);
                empty = 0;
            }
        // Nothing under way is the end of it when no match can begin further
        // on: anchored, or where only the start of the line may open one.
        if (empty && (d->anchored || d->opening == ASSERT_LINE_START))
            return d->t.trans[(size_t)i * 256 + c] = T_DEAD;
        int count = d->t.count;
        int j = find_state(d, after, d->word[c] ? BEFORE_WORD : BEFORE_OTHER);
        if (j < 0) {
            d->broken = 1;
            return T_MATCH;
        }
        t = j * 256;
        if (d->t.count < count)
            return t;   // flushed
    }
    d->t.trans[(size_t)i * 256 + c] = t;
    return t;
}

static int match_at_end(line_dfa *d, int i)
{
    if (d->t.state[i].at_end == AT_END_UNKNOWN) {
        uint64_t tests[SET_WORDS];
        d->t.state[i].at_end = closure(d, states_set(&d->t, i), d->t.state[i].before, NEXT_END, tests);
    }
    return d->t.state[i].at_end;
}

line_dfa *line_dfa_make(const pattern_graph *graph, int opening, const unsigned char *word,
                        int anchored)
{
    line_dfa *d = (line_dfa *)calloc(1, sizeof *d);
    if (!d)
        return 0;
    d->graph = graph;
    d->anchored = anchored;
    // The text searched is one line: its start is the start of the text.
    d->opening = opening == ASSERT_TEXT_START ? ASSERT_LINE_START
                 : opening == ASSERT_TEXT_END ? ASSERT_LINE_END
                                              : opening;
    memcpy(d->word, word, sizeof d->word);
    if (states_init(&d->t, SET_KEY)) {
        free(d);
        return 0;
    }
    d->t.newline_entry = T_NEWLINE;
    if (flush(d)) {
        line_dfa_free(d);
        return 0;
    }
    return d;
}

void line_dfa_free(line_dfa *d)
{
    if (!d)
        return;
    states_free(&d->t);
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
        const int *trans = d->t.trans;
        while (k < n && (t = trans[row + p[k]]) >= 0) {
            row = (size_t)t;
            k++;
        }
        if (k == n || t != T_UNKNOWN)
            break;
        t = step(d, (int)(row / 256), p[k]);
        if (t < 0)
            break;
        row = (size_t)t;
        k++;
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
    const int *open_row = d->t.trans + (size_t)d->first[BEFORE_OTHER] * 256;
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
        open_row = d->t.trans + (size_t)d->first[BEFORE_OTHER] * 256;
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

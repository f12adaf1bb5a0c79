// The states of a lazily built automaton over the pattern's graph: each
// a key (the graph states reached, as its owner writes them) and what the
// byte last read was, numbered, with a row of 256 transition entries,
// found again by a hash of the key.
#ifndef TROVANE_STATES_H
#define TROVANE_STATES_H

#include <stddef.h>
#include <stdint.h>

#include "graph.h"

// States one table holds; a table that is full is emptied by its owner.
#define STATE_MAX 2048

// The key of a state that is a set of graph states.
#define SET_KEY (SET_WORDS * sizeof(uint64_t))

// A transition entry not yet worked out.
enum { T_UNKNOWN = -1 };

enum { AT_END_UNKNOWN = -1 };

// What states_find gives besides a state's number.
enum { STATES_FULL = -1, STATES_NO_MEMORY = -2 };

struct dfa_state {
    int before;                // what the byte last read was, as the automaton counts it
    int at_end;                // 1 when a match ends where the bytes end, or AT_END_UNKNOWN
};

struct state_table {
    size_t key_bytes;
    int count, cap;
    dfa_state *state;
    unsigned char *keys;       // cap keys of key_bytes, kept aligned for uint64_t
    int *trans;                // cap * 256 entries, T_UNKNOWN until worked out
    int *slot;                 // hash table of state numbers + 1; 0 free
    int newline_entry;         // the entry for a newline in a new row (T_UNKNOWN at first)
};

// Makes the table empty and ready for keys of key_bytes (a multiple of 8).
// Returns 0, or 1 when memory ran out.
int states_init(state_table *t, size_t key_bytes);

void states_free(state_table *t);

// Drops every state.
void states_clear(state_table *t);

// The key of state i.
static inline const unsigned char *states_key(const state_table *t, int i)
{
    return t->keys + (size_t)i * t->key_bytes;
}

// The key of state i, when it is a set of graph states.
static inline const uint64_t *states_set(const state_table *t, int i)
{
    return (const uint64_t *)(const void *)states_key(t, i);
}

// The number of the state (key, before), added when new; STATES_FULL when
// the table holds STATE_MAX states and this is not one, STATES_NO_MEMORY
// when there is no memory for it.
int states_find(state_table *t, const void *key, int before);

#endif

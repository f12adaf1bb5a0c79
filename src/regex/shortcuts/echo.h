// A test that rules lines out for patterns whose top level holds a group
// that is a run of one class, then a literal, then the group again, as in
// `\b([a-z]+) \1\b`. Wherever the library finds a match, the literal
// stands at a place p with the group's text of l bytes right before it
// (least <= l <= most, every byte of the class) and the same l bytes right
// after it; where the pattern opens with \b or \< right before the group,
// which the library keeps to, that holds where the group begins. A line
// without such a place holds no match; what else the pattern asks is
// left out, which only makes a match rarer.
#ifndef TROVANE_ECHO_H
#define TROVANE_ECHO_H

#include <stddef.h>

#include "pattern_facts.h"
#include "scan.h"

struct echo_test {
    unsigned char member[256];   // the run's class
    char lit[LITERAL_MAX];
    size_t lit_len;
    size_t least, most;          // the run's bounds
    int opening;                 // ASSERT_BOUNDARY or ASSERT_WORD_START where the group
                                 // begins, or NO_OPENING
    unsigned char word[256];     // the library's word characters
    int leads;                   // a match begins where the group does, and the
                                 // literal's first byte is not of the class
    flank_scan flank;            // the literal's first byte between two of the class
    int one_line;                // neither the class nor the literal holds a newline
};

// Fills the run's class and bounds in `out` when node n of the tree is a
// run of one class or byte that cannot be empty. Returns 0 then, 1 when it
// is not one.
int echo_class_run(const pattern_facts *facts, const unsigned char (*members)[256], int n,
                   echo_test *out);

// Fills `out` when the pattern has that shape, with members[i][c] nonzero
// when class i matches byte c, and word[c] for the word characters.
// Returns 0 then, 1 when it does not. The library must compare the bytes
// as they are (no case folding).
int echo_make(const pattern_facts *facts, const unsigned char (*members)[256],
              const unsigned char *word, echo_test *out);

#define ECHO_NONE ((size_t)-1)

// The first place in text[0..len), after the byte `before` (-1: the text
// begins a line), where the literal stands with a run of the class before
// it that comes again after it, or ECHO_NONE. With `one_line`, the places
// in lines given together are those of each line alone.
size_t echo_first_place(const echo_test *e, const char *text, size_t len, int before);

// Where the first match in text[0..len), after the byte `before` (-1: the
// text begins a line), may begin: a place no match begins before (0 when
// the test cannot tell), or ECHO_NONE when the text holds no match. With
// `leads`, that is where the run of the class before the first place of
// the literal that passes begins: a match whose literal stands further on
// cannot begin before it, as its group would hold the literal's first
// byte.
size_t echo_first_start(const echo_test *e, const char *text, size_t len, int before);

#endif

// Scans for where a match may begin: the first byte of a set, or the
// first place of one of a few literals, many bytes at a time with the
// processor's vector instructions where it has them (AVX2, SSE2; the
// choice is made at run time), one at a time where it has none.
#ifndef TROVANE_SCAN_H
#define TROVANE_SCAN_H

#include <stddef.h>

#include "pattern_facts.h"

#define SCAN_RANGES 4   // ranges of bytes a set may have to be scanned by vectors

// A set of bytes, as a few ranges when it is one.
struct byte_scan {
    int ranges;                       // 0 when the set needs more than SCAN_RANGES
    unsigned char low[SCAN_RANGES];   // c is in range r when c - low[r] <= width[r], unsigned
    unsigned char width[SCAN_RANGES];
    unsigned char in[256];
};

// Prepares the scan for the bytes c with in[c] nonzero.
void byte_scan_make(byte_scan *s, const unsigned char *in);

// The index of the first byte of p[0..n) in the set, or n when none is.
size_t byte_scan_first(const byte_scan *s, const char *p, size_t n);

// The first place i in p[from..n) where `least` bytes of the set or more
// follow one another from i on, or n when there is none; *end is where
// that run ends. REQUIRES: least >= 1.
size_t run_scan_first(const byte_scan *s, const char *p, size_t n, size_t from, size_t least,
                      size_t *end);

// A byte of one set right after a byte in another set, or right after one
// outside it: where a match that opens with an assertion may begin.
struct pair_scan {
    byte_scan next;
    byte_scan before;
    int outside;      // the byte before is one outside `before`
};

// The index i of the first pair in p[0..n) with p[i] in `next` and p[i - 1]
// in (or outside) `before`, at `from` or later; n when there is none.
// REQUIRES: from >= 1; both sets have ranges.
size_t pair_scan_first(const pair_scan *s, const char *p, size_t n, size_t from);

// A byte between two bytes of a set `gap` places apart: where a group's
// run may end before a literal and come again after it (echo.h).
struct flank_scan {
    byte_scan side;
    unsigned char mid;
    size_t gap;       // from the byte to the byte of the set after it
};

// The index i of the first place in p[0..n), at `from` or later, with
// p[i] == mid and p[i - 1] and p[i + gap] in `side`; n when there is none.
size_t flank_scan_first(const flank_scan *s, const char *p, size_t n, size_t from);

// A few literals, each sought by two of its rarest bytes at once.
struct literal_scan {
    const literal_set *set;
    size_t longest;
    unsigned char at1[LITERAL_SET_MAX], at2[LITERAL_SET_MAX];   // places in each literal
};

// Prepares the scan for `set`, which must outlive it and hold no empty literal.
void literal_scan_make(literal_scan *s, const literal_set *set);

// The first place in p[0..n) where one of the literals begins, or null.
const char *literal_scan_first(const literal_scan *s, const char *p, size_t n);

// The kinds of scan; the fastest the processor has is taken.
enum { SCAN_SCALAR = 1, SCAN_SSE2, SCAN_AVX2 };

// For tests: from now on scans use `kind`, or the fastest below it that
// the processor has.
void scan_use(int kind);

#endif

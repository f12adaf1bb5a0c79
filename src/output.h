// Writing lines to standard output; a failed write ends the process.
#ifndef TROVANE_OUTPUT_H
#define TROVANE_OUTPUT_H

#include <stddef.h>
#include <stdio.h>

// Writes n bytes and a line end to standard output; a write that fails
// ends the process.
void write_line(const char *p, size_t n);

// Writes n bytes of whole lines as they are, and a line end after the
// last one if it has none.
void write_lines(const char *p, size_t n);

// As write_lines, for bytes of the input fp at offset `at` (-1: not known).
void write_input(FILE *fp, long at, const char *p, size_t n);

// Writes the name of an input that matched under -n, and flushes it: it
// is all that input gives, and a reader of the output (after tail -f, or
// before a slow next input) waits for it.
void write_name(const char *name);

// Flushes standard output; a failure ends the process.
void finish_output(void);

#endif

// What the portable sources ask of each platform. A platform's platform.h
// defines `struct dir_search` (with the members `name` and `attrib`) and
// LINE_BLOCK, then includes this file.
#ifndef TROVANE_PLATFORM_API_H
#define TROVANE_PLATFORM_API_H

#include <stddef.h>
#include <stdio.h>

#define DIR_ATTR_SUBDIR 0x10

// Begins a search for the wildcard `pattern` by the platform's rules.
// Returns 0 with the first entry in s->name and s->attrib, nonzero when
// nothing matches or the pattern cannot be searched (the search then needs
// no dir_end).
int dir_first(dir_search *s, const char *pattern);
// Returns 0 with the next entry ready, nonzero when none is left.
int dir_next(dir_search *s);
// Ends a search begun by a successful dir_first.
void dir_end(dir_search *s);

// Length of the directory prefix of a wildcard argument: what every name
// produced from it starts with.
size_t dir_prefix_len(const char *arg);
// Nonzero when an argument may be looked up as a wildcard pattern.
int arg_is_pattern(const char *arg);

// Nonzero when `arg`, given alone, asks for the help text.
int arg_asks_help(const char *arg);

// Opens an input file for reading as text; null when it cannot be opened
// or names something that is not a file to read.
FILE *open_input(const char *name);

// Nonzero when the open input `fp` is the file that standard output
// writes to: reading it would read back the program's own output.
int input_is_output(FILE *fp);

// Reads up to n bytes of input into buf, without waiting for more than is
// at hand. Returns the count (> 0), 0 at the end of the input, or -1 on a
// read error.
long read_input(FILE *fp, char *buf, size_t n);

// Sets up the standard streams before anything is written.
void init_streams(void);

// The name -n prints for standard input.
extern const char stdin_name[];

#endif

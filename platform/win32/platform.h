// Windows platform layer: directory search over the C runtime's find
// functions, input opening and the few constants where the builds differ.
// Every platform folder has its own platform.h with the same names.
#ifndef TROVANE_PLATFORM_H
#define TROVANE_PLATFORM_H

#include <io.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#define DIR_ATTR_SUBDIR 0x10

// One directory search over a wildcard pattern. After a successful
// dir_first or dir_next, `name` and `attrib` describe the entry found.
struct dir_search {
    intptr_t handle;            // the runtime's search handle
    struct _finddata_t found;   // the entry the runtime filled in last
    const char *name;           // entry name: final path component only
    unsigned attrib;            // the system's attribute bits; 0x10 a directory
};

// Begins a search for `pattern`, with the system's wildcard rules. Every
// matching entry is yielded, hidden and system ones and directories
// included. Returns 0 with the first entry ready, nonzero when nothing
// matches or the pattern cannot be searched (the search then needs no
// dir_end).
int dir_first(dir_search *s, const char *pattern);
// Returns 0 with the next entry ready, nonzero when none is left.
int dir_next(dir_search *s);
// Ends a search begun by a successful dir_first.
void dir_end(dir_search *s);

// Length of the directory prefix of a wildcard argument: what every name
// produced from it starts with. It ends at the last \ or /, else at the
// first : of a drive.
size_t dir_prefix_len(const char *arg);
// Nonzero when an argument may be looked up as a wildcard pattern: not
// empty, and not a switch (- or /).
int arg_is_pattern(const char *arg);

// Opens an input file for reading as text; null when it cannot be opened.
FILE *open_input(const char *name);

// Reads up to n bytes of input into buf, without waiting for more than is
// at hand. Text mode: CR LF arrives as LF, and a Ctrl-Z in a file ends the
// input. Returns the count (> 0), 0 at the end of the input, or -1 on a
// read error.
long read_input(FILE *fp, char *buf, size_t n);

// Sets up the standard streams before anything is written.
void init_streams(void);

// The name -n prints for standard input.
extern const char stdin_name[];

// First size of the line buffer.
#define LINE_BLOCK 65536

#endif

// DOS platform layer: directory search through the long-file-name layer,
// input opening and the few constants where the builds differ. Every
// platform folder has its own platform.h with the same names.
#ifndef TROVANE_PLATFORM_H
#define TROVANE_PLATFORM_H

#include <stddef.h>
#include <stdio.h>

#include "longname.h"

#define DIR_ATTR_SUBDIR 0x10

// One directory search over a wildcard pattern. After a successful
// dir_first or dir_next, `name` and `attrib` describe the entry found.
struct dir_search {
    long_find_t found;      // the layer's record; it ends its own searches
    const char *name;       // entry name: final path component only
    unsigned attrib;        // the system's attribute bits
};

// Begins a search for `pattern` with attribute mask 0: normal files only,
// no hidden or system file, no directory. Long names where the system has
// them, else 8.3 names. Returns 0 with the first entry ready, nonzero when
// nothing matches or the pattern cannot be searched.
int dir_first(dir_search *s, const char *pattern);
// Returns 0 with the next entry ready, nonzero when none is left.
int dir_next(dir_search *s);
// Nothing to do: the layer ends a search when it runs out of entries, and
// at the latest when the next one begins.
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

// Reads up to n bytes of input into buf, as much as one request gives.
// Text mode: CR LF arrives as LF, and a Ctrl-Z ends the input. Returns the
// count (> 0), 0 at the end of the input, or -1 on a read error.
long read_input(FILE *fp, char *buf, size_t n);

// Sets up the standard streams before anything is written.
void init_streams(void);

// The name -n prints for standard input.
extern const char stdin_name[];

// First size of the line buffer; memory is small here.
#define LINE_BLOCK 4096

#endif

// DOS platform layer: directory search through the long-file-name layer,
// input opening and the few constants where the builds differ. The
// interface itself is declared once, in platform_api.h.
#ifndef TROVANE_PLATFORM_H
#define TROVANE_PLATFORM_H

#include "longname.h"

// One directory search over a wildcard pattern, with attribute mask 0:
// normal files only, no hidden or system file, no directory; long names
// where the system has them, else 8.3 names. The layer ends its own
// searches, so dir_end has nothing to do. MS-DOS writes the entries into
// the record: it must lie in the data segment, on the stack as the
// expansion keeps it, not in the heap.
struct dir_search {
    long_find_t found;      // the layer's record
    const char *name;       // entry name: final path component only
    unsigned attrib;        // the system's attribute bits
};

// First size of the line buffer; memory is small here.
#define LINE_BLOCK 4096

// MS-DOS reads names in the data segment alone, where the stack lies; the
// heap may hold them past it. dos_copy_name copies name into low, which
// has DOS_PATH_ROOM bytes; 0 when it is longer than any MS-DOS path can be.
#define DOS_PATH_ROOM 260
int dos_copy_name(char *low, const char *name);

#include "platform_api.h"

// The arguments are the bytes that were typed.
inline int arg_not_as_typed(int, char **)
{
    return 0;
}

#endif

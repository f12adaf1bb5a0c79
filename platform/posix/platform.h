// Host platform layer: the directory search over opendir/readdir, where
// only * and ? are wildcards and names compare with case.
#ifndef TROVANE_PLATFORM_H
#define TROVANE_PLATFORM_H

struct dir_search {
    void *dir;              // DIR * of the searched directory
    const char *pattern;    // final component of the argument
    const char *dir_path;   // the argument's directory part, or "."
    char *dir_copy;         // heap copy behind dir_path, when one was needed
    const char *name;       // entry name: final path component only
    unsigned attrib;        // DIR_ATTR_SUBDIR for a directory
};

// First size of the line buffer.
#define LINE_BLOCK 65536

#include "platform_api.h"

// The arguments are the bytes that were typed.
inline int arg_not_as_typed(int, char **)
{
    return 0;
}

#endif

// Windows platform layer: the directory search over the system's wide
// find functions, text-mode input.
#ifndef TROVANE_PLATFORM_H
#define TROVANE_PLATFORM_H

#include <io.h>
#include <stdint.h>

// Room for a name of the find record (259 UTF-16 units) in the code page
// in force: at most three bytes a unit in UTF-8, two in the others.
#define DIR_NAME_ROOM (3 * 260)

// Every matching entry is yielded, hidden and system ones and directories
// included; the prefix of an argument ends at its last \ or /, else at the
// first : of a drive; arguments beginning with - or / are switches. A name
// is given in the code page in force, as the C runtime opens it; one that
// the code page cannot hold is given by its short 8.3 name, and a file
// that has none ends the run with MSG_NAME_NOT_IN_CODE_PAGE and exit code
// 2 before any input is read.
struct dir_search {
    void *handle;               // the system's search handle
    char name_buf[DIR_NAME_ROOM];
    const char *name;           // entry name: final path component only
    unsigned attrib;            // the system's attribute bits; 0x10 a directory
    const char *pattern;        // what was searched, for the message
};

// First size of the line buffer.
#define LINE_BLOCK 65536

#include "platform_api.h"

#endif

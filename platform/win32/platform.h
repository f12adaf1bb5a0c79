// Windows platform layer: the directory search over the C runtime's find
// functions, text-mode input, threads.
#ifndef TROVANE_PLATFORM_H
#define TROVANE_PLATFORM_H

#include <io.h>
#include <setjmp.h>
#include <stddef.h>
#include <stdint.h>

// Every matching entry is yielded, hidden and system ones and directories
// included; the prefix of an argument ends at its last \ or /, else at the
// first : of a drive; arguments beginning with - or / are switches.
struct dir_search {
    intptr_t handle;            // the runtime's search handle
    struct _finddata_t found;   // the entry the runtime filled in last
    const char *name;           // entry name: final path component only
    unsigned attrib;            // the system's attribute bits; 0x10 a directory
};

// First size of the line buffer.
#define LINE_BLOCK 65536

#include "platform_api.h"

// Keeps room on the calling thread's stack for the handler of its
// overflow, which runs on that stack. Call it first in a thread that does
// pattern work.
void guard_stack(void);

// What the C runtime lacks. Windows has no signal masks to keep: a jump
// out of the overflow handler is a plain one.
#define sigjmp_buf jmp_buf
#define sigsetjmp(env, savemask) setjmp(env)
#define siglongjmp longjmp
// The last of the n bytes at s that equals c, or null.
void *memrchr(const void *s, int c, size_t n);

#endif

// memrchr, which the GNU C library has and the Windows runtime lacks.
#ifndef TROVANE_MEMRCHR_H
#define TROVANE_MEMRCHR_H

#include <stddef.h>
#include <string.h>

// The last byte c in s[0..n), or null when there is none.
extern "C" void *memrchr(const void *s, int c, size_t n);

#endif

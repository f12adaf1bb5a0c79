// String functions that the C runtime lacks, or has too slow: Wine's
// memchr compares byte by byte, and the line reader and the output look
// for line ends with it in every byte of the text.
#include <stdint.h>
#include <string.h>

#include "platform.h"

#define ONES 0x01010101u
#define HIGHS 0x80808080u

// Nonzero when one of the four bytes of w is zero.
static inline uint32_t has_zero(uint32_t w)
{
    return (w - ONES) & ~w & HIGHS;
}

extern "C" void *memchr(const void *s, int c, size_t n)
{
    const unsigned char *p = (const unsigned char *)s;
    unsigned char b = (unsigned char)c;
    for (; n && ((uintptr_t)p & 3); p++, n--)
        if (*p == b)
            return (void *)p;
    // Then four bytes at a time, up to the word that holds it.
    uint32_t all = b * ONES;
    for (; n >= 4; p += 4, n -= 4) {
        uint32_t w;
        memcpy(&w, p, 4);
        if (has_zero(w ^ all))
            break;
    }
    for (; n; p++, n--)
        if (*p == b)
            return (void *)p;
    return 0;
}

void *memrchr(const void *s, int c, size_t n)
{
    const unsigned char *p = (const unsigned char *)s + n;
    while (p > (const unsigned char *)s)
        if (*--p == (unsigned char)c)
            return (void *)p;
    return 0;
}

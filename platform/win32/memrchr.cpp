/*
 * Scans back from one past the end, so the first hit is the last occurrence.
 */
#include "memrchr.h"

void *memrchr(const void *s, int c, size_t n)
{
    const unsigned char *p = (const unsigned char *)s + n;
    while (n--)
        if (*--p == (unsigned char)c)
            return (void *)p;
    return 0;
}

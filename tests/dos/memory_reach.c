/* How far the heap reaches in flat mode: takes blocks of 16 KiB until
   none is left, fills each with its own pattern, and checks that every
   block kept its pattern (no two overlap, the memory is really there) and
   that a block of conventional memory is the memory that its segment and
   offset address (near pointers past 64 KiB reach the linear address they
   should). Writes the KiB found in the data segment, the rest of
   conventional memory and extended memory.

       MEMREACH min_conventional_kib min_extended_kib

   Exit code 0 when the reach is at least the two minimums and every check
   held. */
#include <dos.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "dosrt.h"

#define BLOCK 16384u
#define MOST 2048

static uint8_t *blocks[MOST];

static uint32_t linear_of(const void *p)
{
    return ((uint32_t)_dos_data_segment() << 4) + (uint32_t)(uintptr_t)p;
}

static unsigned long number(const char *s)
{
    unsigned long v = 0;
    while (*s >= '0' && *s <= '9')
        v = v * 10 + (unsigned long)(*s++ - '0');
    return v;
}

static uint8_t fill_of(int i)
{
    return (uint8_t)(i * 7 + 1);
}

int main(int argc, char **argv)
{
    unsigned long segment = 0, conventional = 0, extended = 0;
    int n = 0, bad = 0;
    while (n < MOST && (blocks[n] = (uint8_t *)malloc(BLOCK)) != 0) {
        memset(blocks[n], fill_of(n), BLOCK);
        n++;
    }
    for (int i = 0; i < n; i++) {
        uint32_t at = linear_of(blocks[i]);
        for (unsigned k = 0; k < BLOCK; k += 509)
            if (blocks[i][k] != fill_of(i))
                bad++;
        if ((uintptr_t)blocks[i] + BLOCK <= 0x10000)
            segment += BLOCK / 1024;
        else if (at < 0xa0000) {
            conventional += BLOCK / 1024;
            if (far_peek8((uint16_t)(at >> 4), (uint16_t)(at & 15)) != fill_of(i))
                bad++;
        } else
            extended += BLOCK / 1024;
    }
    printf("segment %lu KiB, conventional %lu KiB, extended %lu KiB, %d bad\n",
           segment, conventional, extended, bad);
    if (argc < 3)
        return 2;
    return bad || segment + conventional < number(argv[1])
           || extended < number(argv[2]);
}

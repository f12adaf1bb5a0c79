/* The register blocks of interrupt calls and the search record of
   functions 4Eh and 4Fh, as the 16-bit runtime lays them out. Shared by the
   runtime and by the emulated DOS the host tests run on. */
#ifndef _DOS_REGS_H
#define _DOS_REGS_H

#include <stdint.h>

struct WORDREGS {
    uint16_t ax, bx, cx, dx, si, di, cflag;
};

struct BYTEREGS {
    uint8_t al, ah, bl, bh, cl, ch, dl, dh;
};

union REGS {
    struct WORDREGS x;
    struct BYTEREGS h;
};

struct SREGS {
    uint16_t es, cs, ss, ds;
};

/* The search record that functions 4Eh and 4Fh fill (the DTA). */
struct find_t {
    char reserved[21];
    uint8_t attrib;
    uint16_t wr_time;
    uint16_t wr_date;
    uint32_t size;
    char name[13];
} __attribute__((__packed__));

#endif

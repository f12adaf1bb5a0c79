/* MS-DOS services of the 16-bit runtime: interrupt calls, the classic
   directory search and file attributes. */
#ifndef _DOS_DOS_H
#define _DOS_DOS_H

#include <stdint.h>
#include "_dos_c.h"
#include "dos_regs.h"

#define _A_NORMAL 0x00
#define _A_RDONLY 0x01
#define _A_HIDDEN 0x02
#define _A_SYSTEM 0x04
#define _A_VOLID 0x08
#define _A_SUBDIR 0x10
#define _A_ARCH 0x20

_DOS_BEGIN
/* The segment of the program's PSP. */
extern uint16_t _psp;

/* Copies n bytes from srcseg:srcoff to dstseg:dstoff, anywhere in memory. */
void movedata(uint16_t srcseg, uint16_t srcoff, uint16_t dstseg, uint16_t dstoff, unsigned n);

/* Issues interrupt intno with AX to DI from *in (DS and ES the program's,
   or from *seg) and stores the results and the carry flag (cflag 0 or 1)
   in *out, and DS and ES as the handler left them in *seg. Returns AX.
   On carry, _doserrno receives AX and errno its C
   meaning. */
int _int86(int intno, union REGS *in, union REGS *out);
int _int86x(int intno, union REGS *in, union REGS *out, struct SREGS *seg);
void _segread(struct SREGS *seg);
#define segread _segread

/* 0 with the first (next) matching entry in *record, or the MS-DOS error
   code, with errno ENOENT. */
unsigned _dos_findfirst(const char *name, unsigned attrib, struct find_t *record);
unsigned _dos_findnext(struct find_t *record);
unsigned _dos_getfileattr(const char *name, unsigned *attrib);
unsigned _dos_setfileattr(const char *name, unsigned attrib);

/* The program's data segment: every data pointer is an offset from it.
   MS-DOS is given only what lies in its first 64 KiB (the data, the stack
   and the first part of the heap). */
static inline uint16_t _dos_data_segment(void)
{
    uint16_t seg;
    __asm__("movw %%ds, %0" : "=rm"(seg));
    return seg;
}
_DOS_END

#define FP_SEG(p) ((void)(p), _dos_data_segment())
#define FP_OFF(p) ((uint16_t)(uintptr_t)(p))

#endif

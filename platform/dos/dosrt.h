/* Internals shared by the sources of the 16-bit runtime. */
#ifndef DOSRT_H
#define DOSRT_H

#include <stdint.h>

#include "_dos_c.h"

/* The register block of _dos_intr (crt0.S reads it by these offsets). */
struct _dos_intr_frame {
    uint16_t ax, bx, cx, dx, si, di, ds, es;   /* 0 .. 14 */
    uint16_t flags;                            /* 16: as the handler returned them */
    uint16_t vector[2];                        /* 18: filled by _dos_intr */
    uint8_t intno;                             /* 22 */
};

void _dos_intr(struct _dos_intr_frame *f);

/* Raises the segment limits to 4 GiB (flat.S); 0, or nonzero when the
   processor runs in protected or virtual-8086 mode. */
int _dos_go_flat(void);
/* Nonzero once the heap lies past the data segment. */
extern int _dos_flat;

/* Registers of one interrupt 21h request; DS and ES are the program's. */
struct dos_regs {
    uint16_t ax, bx, cx, dx, si, di;
};

/* Issues interrupt 21h. Returns 0, or with the carry flag set the MS-DOS
   error code in AX, after storing it in _doserrno and its meaning in errno. */
unsigned dos_call(struct dos_regs *r);

/* Stores an MS-DOS error code in _doserrno and its meaning in errno. */
void dos_set_error(unsigned code);

/* Reads one byte or word of memory outside the data segment. */
uint8_t far_peek8(uint16_t seg, uint16_t off);
uint16_t far_peek16(uint16_t seg, uint16_t off);

/* Writes text (its own line end, if any, as CR LF) to handle 2 and ends
   the process with exit code `code`, streams unwritten: the memory they
   live in may be damaged. dos_fatal gives exit code 3. */
_DOS_NORETURN void dos_fail(const char *text, int code);
_DOS_NORETURN void dos_fatal(const char *text);

/* Ends the process with the stack overflow message and exit code 2 when
   the stack has run into the heap. */
void dos_check_stack(void);

/* Adds the memory from `from` to `to`, which lies above all the heap has,
   to the heap. */
void dos_heap_extend(void *from, void *to);

/* Gives the heap the memory past the data segment where flat addressing
   can be had; called once at start-up. */
void dos_grow_memory(void);

/* Writes out every stream; called by exit. */
void streams_flush_all(void);

/* An MS-DOS date and time as broken-down local time, and a time value as
   an MS-DOS date and time. */
struct tm;
void dos_time_to_tm(uint16_t date, uint16_t time, struct tm *t);
void time_to_dos(unsigned long value, uint16_t *date, uint16_t *time);

#endif

/* Memory past the 64 KiB data segment, given to the heap in flat mode:
   the rest of conventional memory, where MS-DOS lets the program's block
   grow, and the largest block of extended memory an XMS driver has. Only
   the heap lives there; what MS-DOS reads or writes stays in the data
   segment (fileio.c, dir_search.cpp). */
#include <dos.h>
#include <stdint.h>
#include <string.h>

#include "dosrt.h"

void _dos_keep_xms(uint32_t entry, unsigned handle);

/* A linear address as a near pointer: an offset from the data segment. */
static void *near_of(uint32_t linear)
{
    return (void *)(uintptr_t)(linear - ((uint32_t)_dos_data_segment() << 4));
}

/* Grows the program's block (the PSP's) as far as MS-DOS lets it and
   gives the heap what lies past the data segment. */
static void add_conventional(void)
{
    union REGS r;
    struct SREGS s;
    segread(&s);
    s.es = _psp;
    r.x.ax = 0x4a00;
    r.x.bx = 0xffff;
    _int86x(0x21, &r, &r, &s);      /* fails, with the most it can give in BX */
    r.x.ax = 0x4a00;
    _int86x(0x21, &r, &r, &s);
    if (!r.x.cflag)
        dos_heap_extend((void *)0x10000, near_of(((uint32_t)_psp + r.x.bx) << 4));
}

/* Calls the XMS driver at `entry` with AX and DX; returns AX, 1 for success. */
static unsigned xms_call(struct _dos_intr_frame *f, uint32_t entry, uint16_t ax, uint16_t dx)
{
    memset(f, 0, sizeof *f);
    f->ax = ax;
    f->dx = dx;
    f->ds = f->es = _dos_data_segment();
    memcpy(f->vector, &entry, sizeof entry);
    _dos_intr(f);
    return f->ax;
}

/* Takes the largest free block of extended memory, locked in place, with
   the A20 line on. */
static void add_extended(void)
{
    union REGS r;
    struct SREGS s;
    struct _dos_intr_frame f;
    r.x.ax = 0x4300;
    if ((_int86(0x2f, &r, &r) & 0xff) != 0x80)
        return;
    r.x.ax = 0x4310;
    segread(&s);
    _int86x(0x2f, &r, &r, &s);
    uint32_t entry = (uint32_t)s.es << 16 | r.x.bx;
    unsigned kib = xms_call(&f, entry, 0x0800, 0);
    if (!kib || xms_call(&f, entry, 0x0900, (uint16_t)kib) != 1)
        return;
    uint16_t handle = f.dx;
    _dos_keep_xms(entry, handle);
    if (xms_call(&f, entry, 0x0c00, handle) != 1)
        return;
    uint32_t linear = (uint32_t)f.dx << 16 | f.bx;
    if (xms_call(&f, entry, 0x0500, 0) != 1)
        return;
    dos_heap_extend(near_of(linear), near_of(linear + ((uint32_t)kib << 10)));
}

void dos_grow_memory(void)
{
    if (_dos_go_flat())
        return;
    _dos_flat = 1;
    add_conventional();
    add_extended();
}

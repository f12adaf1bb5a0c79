/* Interrupt calls and MS-DOS error codes. */
#include <dos.h>
#include <errno.h>
#include <string.h>

#include "dosrt.h"

int errno;
int _doserrno;
int _dos_flat;

/* A driver that switched to protected mode on its way (a disk cache moving
   extended memory) may leave limits of 64 KiB behind: in flat mode every
   call raises them again. */
static void call(struct _dos_intr_frame *f)
{
    _dos_intr(f);
    if (_dos_flat)
        _dos_go_flat();
}

/* The C meaning of an MS-DOS error code, as the Microsoft runtimes map it. */
static int errno_of(unsigned code)
{
    switch (code) {
    case 0x02: case 0x03: case 0x0f: case 0x12:
        return ENOENT;
    case 0x04:
        return EMFILE;
    case 0x06:
        return EBADF;
    case 0x07: case 0x08: case 0x09:
        return ENOMEM;
    case 0x11:
        return EXDEV;
    case 0x50:
        return EEXIST;
    }
    if (code == 0x05 || code == 0x10 || (code >= 0x13 && code <= 0x24))
        return EACCES;
    return EINVAL;
}

void dos_set_error(unsigned code)
{
    _doserrno = (int)code;
    errno = errno_of(code);
}

/* Issues the interrupt with DS and ES from *seg, which receives them back. */
static void run(int intno, const union REGS *in, union REGS *out, struct SREGS *seg)
{
    struct _dos_intr_frame f;
    f.ax = in->x.ax;
    f.bx = in->x.bx;
    f.cx = in->x.cx;
    f.dx = in->x.dx;
    f.si = in->x.si;
    f.di = in->x.di;
    f.ds = seg->ds;
    f.es = seg->es;
    f.intno = (uint8_t)intno;
    call(&f);
    seg->ds = f.ds;
    seg->es = f.es;
    out->x.ax = f.ax;
    out->x.bx = f.bx;
    out->x.cx = f.cx;
    out->x.dx = f.dx;
    out->x.si = f.si;
    out->x.di = f.di;
    out->x.cflag = f.flags & 1;
    if (out->x.cflag)
        dos_set_error(f.ax);
}

int _int86(int intno, union REGS *in, union REGS *out)
{
    struct SREGS seg;
    seg.ds = seg.es = _dos_data_segment();
    run(intno, in, out, &seg);
    return out->x.ax;
}

int _int86x(int intno, union REGS *in, union REGS *out, struct SREGS *seg)
{
    run(intno, in, out, seg);
    return out->x.ax;
}

void _segread(struct SREGS *seg)
{
    uint16_t cs;
    __asm__("movw %%cs, %0" : "=rm"(cs));
    seg->cs = cs;
    seg->ds = seg->es = seg->ss = _dos_data_segment();
}

unsigned dos_call(struct dos_regs *r)
{
    struct _dos_intr_frame f;
    memcpy(&f, r, sizeof *r);
    f.ds = f.es = _dos_data_segment();
    f.intno = 0x21;
    call(&f);
    memcpy(r, &f, sizeof *r);
    if (!(f.flags & 1))
        return 0;
    dos_set_error(f.ax);
    return f.ax;
}

uint8_t far_peek8(uint16_t seg, uint16_t off)
{
    uint8_t v;
    __asm__ volatile("movw %1, %%fs\n\tmovb %%fs:(%2), %0"
                     : "=q"(v) : "rm"(seg), "r"((uint32_t)off));
    return v;
}

uint16_t far_peek16(uint16_t seg, uint16_t off)
{
    return (uint16_t)(far_peek8(seg, off) | far_peek8(seg, (uint16_t)(off + 1)) << 8);
}

void movedata(uint16_t srcseg, uint16_t srcoff, uint16_t dstseg, uint16_t dstoff, unsigned n)
{
    uint32_t si = srcoff, di = dstoff;
    __asm__ volatile("pushw %%ds\n\tpushw %%es\n\t"
                     "movw %w3, %%ds\n\tmovw %w4, %%es\n\t"
                     "rep movsb\n\t"
                     "popw %%es\n\tpopw %%ds"
                     : "+S"(si), "+D"(di), "+c"(n)
                     : "r"(srcseg), "r"(dstseg)
                     : "memory");
}

/* RUNERR: runs the program named by the environment variable PROGRAM with
   this program's own command tail, unchanged, and with its standard error
   in the file named by ERRFILE; ends with the program's exit code. The
   DOS shell cannot redirect standard error, and the test runner needs it.
   255 means that the program could not be run. */
#include <dos.h>
#include <fcntl.h>
#include <io.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

/* What function 4B00h reads: environment, command tail, the two FCBs. */
struct exec_block {
    uint16_t env;           /* 0: a copy of ours */
    uint16_t tail[2];       /* offset, segment */
    uint16_t fcb1[2];
    uint16_t fcb2[2];
} __attribute__((__packed__));

static int fail(const char *what)
{
    fprintf(stderr, "RUNERR: %s\n", what);
    return 255;
}

/* Makes handle 2 refer to the file `name`. */
static int error_to(const char *name)
{
    int fd = _creat(name, S_IREAD | S_IWRITE);
    if (fd < 0)
        return -1;
    union REGS r;
    r.x.ax = 0x4600;
    r.x.bx = (uint16_t)fd;
    r.x.cx = 2;
    _int86(0x21, &r, &r);
    int failed = r.x.cflag;
    _close(fd);
    return failed ? -1 : 0;
}

static int run(const char *program)
{
    static char tail[128];
    struct exec_block block;
    struct SREGS seg;
    union REGS r;
    movedata(_psp, 0x80, _dos_data_segment(), FP_OFF(tail), sizeof tail);
    block.env = 0;
    block.tail[0] = FP_OFF(tail);
    block.tail[1] = FP_SEG(tail);
    block.fcb1[0] = 0x5c;
    block.fcb1[1] = _psp;
    block.fcb2[0] = 0x6c;
    block.fcb2[1] = _psp;
    _segread(&seg);
    r.x.ax = 0x4b00;
    r.x.dx = FP_OFF(program);
    r.x.bx = FP_OFF(&block);
    _int86x(0x21, &r, &r, &seg);
    if (r.x.cflag)
        return fail("the program cannot be started");
    r.x.ax = 0x4d00;
    _int86(0x21, &r, &r);
    return r.h.al;
}

int main(void)
{
    const char *err = getenv("ERRFILE");
    if (!err)
        return fail("ERRFILE is not set");
    static char errname[128];
    strcpy(errname, err);
    const char *program = getenv("PROGRAM");
    if (!program)
        return fail("PROGRAM is not set");
    if (error_to(errname))
        return fail("cannot create the error file");
    return run(program);
}

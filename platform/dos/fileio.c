/* File handles: opening, reading and writing with the text-mode
   conversion, as the Microsoft runtimes do it (CR LF read as LF, Ctrl-Z
   ends the input, LF written as CR LF). */
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>

#include "dosrt.h"

#define HANDLES 20

enum {
    FD_OPEN = 1,
    FD_TEXT = 2,
    FD_DEVICE = 4,     /* a character device: its Ctrl-Z ends one read only */
    FD_EOF = 8,        /* a Ctrl-Z was read from the file */
    FD_APPEND = 16,
    FD_AHEAD = 32,     /* ahead[fd] holds the byte read after a lone CR */
    FD_PROBED = 64     /* FD_DEVICE is known */
};

/* The handles inherited from the shell are open text handles. */
static uint8_t fd_flags[HANDLES] = { FD_OPEN | FD_TEXT, FD_OPEN | FD_TEXT, FD_OPEN | FD_TEXT };
static char ahead[HANDLES];

static int bad_handle(int fd)
{
    if (fd >= 0 && fd < HANDLES && (fd_flags[fd] & FD_OPEN))
        return 0;
    errno = EBADF;
    _doserrno = 6;
    return 1;
}

static int is_device(int fd)
{
    if (!(fd_flags[fd] & FD_PROBED)) {
        struct dos_regs r = { 0x4400, (uint16_t)fd, 0, 0, 0, 0 };
        fd_flags[fd] |= FD_PROBED;
        if (dos_call(&r) == 0 && (r.dx & 0x80))
            fd_flags[fd] |= FD_DEVICE;
    }
    return (fd_flags[fd] & FD_DEVICE) != 0;
}

static int take_handle(unsigned handle, int oflag)
{
    if (handle >= HANDLES) {
        struct dos_regs r = { 0x3e00, (uint16_t)handle, 0, 0, 0, 0 };
        dos_call(&r);
        errno = EMFILE;
        return -1;
    }
    fd_flags[handle] = FD_OPEN;
    if (!(oflag & O_BINARY))
        fd_flags[handle] |= FD_TEXT;
    if (oflag & O_APPEND)
        fd_flags[handle] |= FD_APPEND;
    return (int)handle;
}

static int exists(const char *name)
{
    struct dos_regs r = { 0x4300, 0, 0, (uint16_t)(uintptr_t)name, 0, 0 };
    return dos_call(&r) == 0;
}

static int create(const char *name, int pmode, unsigned *handle)
{
    struct dos_regs r = { 0x3c00, 0, (pmode & S_IWRITE) ? 0 : 1, (uint16_t)(uintptr_t)name, 0, 0 };
    if (dos_call(&r))
        return -1;
    *handle = r.ax;
    return 0;
}

static int open_existing(const char *name, int oflag, int shflag, unsigned *handle)
{
    uint16_t access = (uint16_t)((oflag & 3) | (shflag & 0x70));
    struct dos_regs r = { (uint16_t)(0x3d00 | access), 0, 0, (uint16_t)(uintptr_t)name, 0, 0 };
    if (dos_call(&r))
        return -1;
    *handle = r.ax;
    if (!(oflag & O_TRUNC))
        return 0;
    struct dos_regs t = { 0x4000, r.ax, 0, 0, 0, 0 };   /* writing 0 bytes truncates */
    if (dos_call(&t) == 0)
        return 0;
    struct dos_regs c = { 0x3e00, r.ax, 0, 0, 0, 0 };
    dos_call(&c);
    return -1;
}

static int open_file(const char *name, int oflag, int shflag, int pmode)
{
    unsigned handle;
    if (oflag & O_CREAT) {
        int there = exists(name);
        if (there && (oflag & O_EXCL)) {
            errno = EEXIST;
            _doserrno = 0x50;
            return -1;
        }
        if (!there) {
            if (create(name, pmode, &handle))
                return -1;
            return take_handle(handle, oflag);
        }
    }
    if (open_existing(name, oflag, shflag, &handle))
        return -1;
    return take_handle(handle, oflag);
}

int _open(const char *name, int oflag, ...)
{
    int pmode = S_IREAD | S_IWRITE;
    if (oflag & O_CREAT) {
        va_list ap;
        va_start(ap, oflag);
        pmode = va_arg(ap, int);
        va_end(ap);
    }
    return open_file(name, oflag, SH_COMPAT, pmode);
}

int _sopen(const char *name, int oflag, int shflag, ...)
{
    int pmode = S_IREAD | S_IWRITE;
    if (oflag & O_CREAT) {
        va_list ap;
        va_start(ap, shflag);
        pmode = va_arg(ap, int);
        va_end(ap);
    }
    return open_file(name, oflag, shflag, pmode);
}

int _creat(const char *name, int pmode)
{
    unsigned handle;
    if (create(name, pmode, &handle))
        return -1;
    return take_handle(handle, O_TEXT);
}

int _close(int fd)
{
    if (bad_handle(fd))
        return -1;
    struct dos_regs r = { 0x3e00, (uint16_t)fd, 0, 0, 0, 0 };
    fd_flags[fd] = 0;
    return dos_call(&r) ? -1 : 0;
}

static int raw_read(int fd, char *buf, unsigned n)
{
    struct dos_regs r = { 0x3f00, (uint16_t)fd, (uint16_t)n, (uint16_t)(uintptr_t)buf, 0, 0 };
    if (dos_call(&r))
        return -1;
    return r.ax;
}

/* The byte after a CR that ended a read: LF makes the pair one LF; any
   other byte is kept for the next read. */
static char after_cr(int fd)
{
    char next;
    if (raw_read(fd, &next, 1) != 1)
        return '\r';
    if (next == '\n')
        return '\n';
    ahead[fd] = next;
    fd_flags[fd] |= FD_AHEAD;
    return '\r';
}

/* Converts the got bytes at buf in place; returns the bytes kept. */
static int from_text(int fd, char *buf, int got)
{
    int out = 0;
    for (int i = 0; i < got; i++) {
        char c = buf[i];
        if (c == 0x1a) {
            if (!is_device(fd))
                fd_flags[fd] |= FD_EOF;
            break;
        }
        if (c == '\r')
            c = i + 1 < got ? (buf[i + 1] == '\n' ? buf[++i] : '\r') : after_cr(fd);
        buf[out++] = c;
    }
    return out;
}

/* MS-DOS reaches the data segment alone: a buffer of the heap that lies
   past it is read into, or written from, a copy on the stack. */
#define BOUNCE 2048

static int past_segment(const void *buf, unsigned n)
{
    return (uintptr_t)buf + n > 0x10000;
}

int _read(int fd, void *buf, unsigned n)
{
    char *p = (char *)buf;
    if (past_segment(buf, n)) {
        char low[BOUNCE];
        int got = _read(fd, low, n < BOUNCE ? n : BOUNCE);
        if (got > 0)
            memcpy(buf, low, (unsigned)got);
        return got;
    }
    if (bad_handle(fd))
        return -1;
    if (n == 0 || (fd_flags[fd] & FD_EOF))
        return 0;
    if (n > 0xfff0)
        n = 0xfff0;     /* one request moves at most a segment */
    int got = 0;
    if (fd_flags[fd] & FD_AHEAD) {
        fd_flags[fd] &= ~FD_AHEAD;
        p[got++] = ahead[fd];
    }
    if ((unsigned)got < n) {
        int more = raw_read(fd, p + got, n - (unsigned)got);
        if (more < 0)
            return got ? got : -1;
        got += more;
    }
    if (!(fd_flags[fd] & FD_TEXT))
        return got;
    return from_text(fd, p, got);
}

static int raw_write(int fd, const char *buf, unsigned n)
{
    struct dos_regs r = { 0x4000, (uint16_t)fd, (uint16_t)n, (uint16_t)(uintptr_t)buf, 0, 0 };
    if (dos_call(&r))
        return -1;
    if (r.ax < n) {
        errno = ENOSPC;
        return -1;
    }
    return (int)n;
}

/* Writes n bytes through a copy on the stack, under `text` with every LF
   as CR LF. Returns the bytes of buf written in full, or -1 when none was. */
static int copied(int fd, const char *buf, unsigned n, int text)
{
    char chunk[256];
    unsigned done = 0;
    while (done < n) {
        unsigned used = 0, taken = 0;
        while (done + taken < n && used < sizeof chunk - 1) {
            char c = buf[done + taken++];
            if (c == '\n' && text)
                chunk[used++] = '\r';
            chunk[used++] = c;
        }
        if (raw_write(fd, chunk, used) < 0)
            return done ? (int)done : -1;
        done += taken;
    }
    return (int)done;
}

int _write(int fd, const void *buf, unsigned n)
{
    if (bad_handle(fd))
        return -1;
    if (fd_flags[fd] & FD_APPEND)
        _lseek(fd, 0, SEEK_END);
    if (n == 0)
        return 0;
    int text = fd_flags[fd] & FD_TEXT;
    if (text || past_segment(buf, n))
        return copied(fd, (const char *)buf, n, text);
    if (n > 0xfff0)
        n = 0xfff0;
    return raw_write(fd, (const char *)buf, n);
}

long _lseek(int fd, long offset, int origin)
{
    if (bad_handle(fd))
        return -1;
    if (origin < 0 || origin > 2) {
        errno = EINVAL;
        return -1;
    }
    struct dos_regs r = { (uint16_t)(0x4200 | origin), (uint16_t)fd, (uint16_t)(offset >> 16),
                          (uint16_t)offset, 0, 0 };
    if (dos_call(&r))
        return -1;
    fd_flags[fd] &= ~(FD_EOF | FD_AHEAD);
    return (long)((uint32_t)r.dx << 16 | r.ax);
}

int _chsize(int fd, long size)
{
    long at = _lseek(fd, 0, SEEK_CUR);
    if (at < 0 || _lseek(fd, size, SEEK_SET) < 0)
        return -1;
    struct dos_regs r = { 0x4000, (uint16_t)fd, 0, 0, 0, 0 };   /* 0 bytes: the size is here */
    int failed = dos_call(&r) != 0;
    _lseek(fd, at, SEEK_SET);
    return failed ? -1 : 0;
}

int _isatty(int fd)
{
    if (bad_handle(fd))
        return 0;
    return is_device(fd);
}

int _setmode(int fd, int mode)
{
    if (bad_handle(fd))
        return -1;
    int old = (fd_flags[fd] & FD_TEXT) ? O_TEXT : O_BINARY;
    if (mode == O_TEXT)
        fd_flags[fd] |= FD_TEXT;
    else if (mode == O_BINARY)
        fd_flags[fd] &= ~FD_TEXT;
    else {
        errno = EINVAL;
        return -1;
    }
    return old;
}

int _access(const char *name, int mode)
{
    struct dos_regs r = { 0x4300, 0, 0, (uint16_t)(uintptr_t)name, 0, 0 };
    if (dos_call(&r))
        return -1;
    if ((mode & 2) && (r.cx & 1)) {
        errno = EACCES;
        return -1;
    }
    return 0;
}

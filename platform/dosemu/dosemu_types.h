/* Records, values and entry points of the emulated 16-bit runtime. Free of
 * renaming macros, so that the emulation's own sources can use the host
 * library next to it; dos_runtime.h maps the runtime's names onto these. */
#ifndef DOSEMU_TYPES_H
#define DOSEMU_TYPES_H

#include <cstdint>
#include <cstdio>
#include <ctime>
#include <sys/stat.h>

/* The host's stat macros would rename the runtime record's fields. */
#undef st_atime
#undef st_mtime
#undef st_ctime

#include "../dos/include/dos_regs.h"

static_assert(sizeof(struct find_t) == 43, "find_t is the runtime's 43-byte record");

struct _stat {
    int16_t st_dev;
    uint16_t st_ino;
    uint16_t st_mode;
    int16_t st_nlink;
    int16_t st_uid;
    int16_t st_gid;
    int16_t st_rdev;
    int32_t st_size;
    uint32_t st_atime;
    uint32_t st_mtime;
    uint32_t st_ctime;
};

struct _utimbuf {
    uint32_t actime;
    uint32_t modtime;
};

enum {
    DOS_ENOENT = 2, DOS_E2BIG = 7, DOS_ENOEXEC = 8, DOS_EBADF = 9,
    DOS_ENOMEM = 12, DOS_EACCES = 13, DOS_EEXIST = 17, DOS_EXDEV = 18,
    DOS_EINVAL = 22, DOS_EMFILE = 24, DOS_ERANGE = 34
};

enum {
    DOS_O_RDONLY = 0, DOS_O_WRONLY = 1, DOS_O_RDWR = 2, DOS_O_APPEND = 0x8,
    DOS_O_CREAT = 0x100, DOS_O_TRUNC = 0x200, DOS_O_EXCL = 0x400,
    DOS_O_TEXT = 0x4000, DOS_O_BINARY = 0x8000
};

enum {
    DOS_S_IFDIR = 0x4000, DOS_S_IFREG = 0x8000, DOS_S_IREAD = 0x100,
    DOS_S_IWRITE = 0x80, DOS_S_IEXEC = 0x40
};

enum {
    DOS_SH_COMPAT = 0, DOS_SH_DENYRW = 0x10, DOS_SH_DENYWR = 0x20,
    DOS_SH_DENYRD = 0x30, DOS_SH_DENYNO = 0x40
};

/* Segment and offset of a host pointer, resolved again by the emulated DOS. */
uint16_t dosemu_segment_of(const volatile void *p);
uint16_t dosemu_offset_of(const volatile void *p);

int _int86(int intno, union REGS *in, union REGS *out);
int _int86x(int intno, union REGS *in, union REGS *out, struct SREGS *seg);

unsigned _dos_findfirst(const char *name, unsigned attrib, struct find_t *record);
unsigned _dos_findnext(struct find_t *record);
unsigned _dos_getfileattr(const char *name, unsigned *attrib);
unsigned _dos_setfileattr(const char *name, unsigned attrib);

int _open(const char *name, int oflag, ...);
int _sopen(const char *name, int oflag, int shflag, ...);
int _creat(const char *name, int pmode);
FILE *emu_fopen(const char *name, const char *mode);
FILE *emu_freopen(const char *name, const char *mode, FILE *stream);
FILE *_fsopen(const char *name, const char *mode, int shflag);
int emu_remove(const char *name);
int emu_rename(const char *oldname, const char *newname);
int _stat(const char *name, struct _stat *buf);
int _access(const char *name, int mode);
int _chmod(const char *name, int pmode);
int _chdir(const char *dir);
int _rmdir(const char *dir);
int _mkdir(const char *dir);
int _utime(const char *name, struct _utimbuf *times);

uint32_t emu_mktime(struct tm *t);
extern int32_t _timezone;

void *_fmalloc(unsigned size);
void _ffree(void *block);

extern int emu_errno;
extern int _doserrno;

#endif

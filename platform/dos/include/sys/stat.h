/* File status of the 16-bit runtime. */
#ifndef _DOS_SYS_STAT_H
#define _DOS_SYS_STAT_H

#include <sys/types.h>
#include "../_dos_c.h"

#define S_IFMT 0xF000
#define S_IFDIR 0x4000
#define S_IFCHR 0x2000
#define S_IFREG 0x8000
#define S_IREAD 0x0100
#define S_IWRITE 0x0080
#define S_IEXEC 0x0040
#define _S_IFMT S_IFMT
#define _S_IFDIR S_IFDIR
#define _S_IFREG S_IFREG
#define _S_IREAD S_IREAD
#define _S_IWRITE S_IWRITE
#define _S_IEXEC S_IEXEC

struct _stat {
    short st_dev;            /* drive, 0 = A */
    unsigned short st_ino;
    unsigned short st_mode;
    short st_nlink;
    short st_uid;
    short st_gid;
    short st_rdev;
    long st_size;
    time_t st_atime;
    time_t st_mtime;
    time_t st_ctime;
};

_DOS_BEGIN
/* Fills *buf for a file or directory; 0, or -1 with errno ENOENT. A
   pattern holding * or ? is refused. */
int _stat(const char *name, struct _stat *buf);
/* Sets the read-only attribute when pmode lacks S_IWRITE; 0 or -1. */
int _chmod(const char *name, int pmode);
_DOS_END

#endif

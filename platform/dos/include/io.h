/* File handles of the 16-bit runtime. Each handle is opened in text mode
   unless O_BINARY is given: _read turns CR LF into LF and stops at a
   Ctrl-Z, _write turns LF into CR LF. */
#ifndef _DOS_IO_H
#define _DOS_IO_H

#include <sys/types.h>
#include "_dos_c.h"

_DOS_BEGIN
int _open(const char *name, int oflag, ...);
int _sopen(const char *name, int oflag, int shflag, ...);
int _creat(const char *name, int pmode);
int _close(int fd);
int _read(int fd, void *buf, unsigned n);
int _write(int fd, const void *buf, unsigned n);
long _lseek(int fd, long offset, int origin);
/* Makes the file of fd `size` bytes long, cut or grown; the position stays.
   0, or -1 with errno set. */
int _chsize(int fd, long size);
int _isatty(int fd);
int _setmode(int fd, int mode);
/* 0 when name exists and mode (2 write, 4 read, 6 both, 0 existence) is
   allowed; -1 with errno ENOENT or EACCES. */
int _access(const char *name, int mode);
_DOS_END

#endif

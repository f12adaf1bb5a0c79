/* The 16-bit DOS runtime as the long-name layer sees it, here served by the
 * emulated DOS of this folder. The DOS build has its own header of this name
 * that provides the same names for real.
 *
 * What the layer needs, and what each name must do (widths as in the DOS
 * build: int and unsigned 16 bits there, long 32 bits; the layer itself uses
 * uint16_t, uint32_t and int32_t where the width matters):
 *
 * Registers and interrupts
 *   union REGS     .x.ax .x.bx .x.cx .x.dx .x.si .x.di .x.cflag (uint16_t each,
 *                  in that order) over .h.al .h.ah .h.bl .h.bh .h.cl .h.ch
 *                  .h.dl .h.dh (uint8_t), low byte first.
 *   struct SREGS   es, cs, ss, ds (uint16_t).
 *   _int86(n, in, out)        int n with AX..DI from *in; results and the carry
 *                  flag (cflag 0 or 1) into *out; DS and ES stay the program's.
 *   _int86x(n, in, out, seg)  the same with DS and ES loaded from *seg.
 *                  Both return AX. On carry they store AX in _doserrno and its
 *                  C mapping in errno (2,3,0Fh,12h ENOENT; 4 EMFILE; 5,10h,
 *                  13h-24h EACCES; 6 EBADF; 7-9 ENOMEM; 11h EXDEV; 50h EEXIST;
 *                  other codes EINVAL).
 *   FP_SEG(p), FP_OFF(p)      the segment and the 16-bit offset of a data
 *                  pointer, as uint16_t. In the DOS build pointers are near
 *                  with DS=ES=SS: the segment is DS, the offset the pointer.
 *
 * Directory search
 *   struct find_t  43 bytes, packed: reserved[21], uint8_t attrib,
 *                  uint16_t wr_time, uint16_t wr_date, uint32_t size,
 *                  char name[13].
 *   unsigned _dos_findfirst(const char *name, unsigned attrib, struct find_t *)
 *   unsigned _dos_findnext(struct find_t *)
 *                  function 4Eh/4Fh through the DTA: 0 when an entry was found,
 *                  otherwise the DOS error code, with _doserrno set to it and
 *                  errno to ENOENT.
 *
 * Files, by short name; each sets errno (and _doserrno from DOS) on failure
 *   int _open(const char *, int oflag, ...)   O_* flags below; a handle or -1.
 *   int _sopen(const char *, int oflag, int shflag, ...)
 *   int _creat(const char *, int pmode)       S_IREAD/S_IWRITE; handle or -1.
 *   FILE *fopen(const char *, const char *), FILE *freopen(const char *,
 *          const char *, FILE *), FILE *_fsopen(const char *, const char *,
 *          int shflag)                        a stream or null.
 *   int remove(const char *), int rename(const char *, const char *),
 *   int _access(const char *, int mode), int _chmod(const char *, int pmode),
 *   int _chdir(const char *), int _rmdir(const char *), int _mkdir(const char *)
 *   int _stat(const char *, struct _stat *)   struct _stat as the runtime has it
 *          (the layer only passes it on).
 *   int _utime(const char *, struct _utimbuf *)  { actime, modtime } time values.
 *   unsigned _dos_getfileattr(const char *, unsigned *attrib)
 *   unsigned _dos_setfileattr(const char *, unsigned attrib)
 *          0 or the DOS error code.
 *
 * Time
 *   struct tm      tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year, tm_wday,
 *                  tm_yday, tm_isdst.
 *   mktime(struct tm *)  local broken-down time to a time value: seconds since
 *                  1899-12-31 00:00:00 UTC, unsigned 32 bits (local + _timezone).
 *   _timezone      long: seconds that UTC is ahead of local time (west > 0).
 *
 * Memory, errors, strings
 *   void *_fmalloc(unsigned size), void _ffree(void *)  the far heap; null when
 *                  no block of that size is left (a block stays below 64 KiB).
 *   errno, _doserrno  ints. E* values: ENOENT 2, E2BIG 7, ENOEXEC 8, EBADF 9,
 *                  ENOMEM 12, EACCES 13, EEXIST 17, EXDEV 18, EINVAL 22,
 *                  EMFILE 24, ERANGE 34.
 *   O_RDONLY 0, O_WRONLY 1, O_RDWR 2, O_APPEND 8, O_CREAT 100h, O_TRUNC 200h,
 *   O_EXCL 400h, O_TEXT 4000h, O_BINARY 8000h; S_IFDIR 4000h, S_IFREG 8000h,
 *   S_IREAD 100h, S_IWRITE 80h, S_IEXEC 40h; SH_COMPAT 0, SH_DENYRW 10h,
 *   SH_DENYWR 20h, SH_DENYRD 30h, SH_DENYNO 40h.
 *   strlen, strcpy, strchr, strncpy, memset  as in C. The compiler may also
 *                  emit calls to memcpy and memset for record copies.
 */
#ifndef DOS_RUNTIME_H
#define DOS_RUNTIME_H

/* The host headers come first, so that their own macros are settled before
 * the runtime's names and values replace them below. */
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "dosemu_types.h"

#define FP_SEG(p) dosemu_segment_of((const volatile void *)(p))
#define FP_OFF(p) dosemu_offset_of((const volatile void *)(p))

/* The names that the host library also has act on the emulated DOS. */
#undef errno
#define errno emu_errno
#define fopen emu_fopen
#define freopen emu_freopen
#define remove emu_remove
#define rename emu_rename
#define mktime emu_mktime

#undef ENOENT
#define ENOENT DOS_ENOENT
#undef E2BIG
#define E2BIG DOS_E2BIG
#undef ENOEXEC
#define ENOEXEC DOS_ENOEXEC
#undef EBADF
#define EBADF DOS_EBADF
#undef ENOMEM
#define ENOMEM DOS_ENOMEM
#undef EACCES
#define EACCES DOS_EACCES
#undef EEXIST
#define EEXIST DOS_EEXIST
#undef EXDEV
#define EXDEV DOS_EXDEV
#undef EINVAL
#define EINVAL DOS_EINVAL
#undef EMFILE
#define EMFILE DOS_EMFILE
#undef ERANGE
#define ERANGE DOS_ERANGE

#undef O_RDONLY
#define O_RDONLY DOS_O_RDONLY
#undef O_WRONLY
#define O_WRONLY DOS_O_WRONLY
#undef O_RDWR
#define O_RDWR DOS_O_RDWR
#undef O_APPEND
#define O_APPEND DOS_O_APPEND
#undef O_CREAT
#define O_CREAT DOS_O_CREAT
#undef O_TRUNC
#define O_TRUNC DOS_O_TRUNC
#undef O_EXCL
#define O_EXCL DOS_O_EXCL
#undef O_TEXT
#define O_TEXT DOS_O_TEXT
#undef O_BINARY
#define O_BINARY DOS_O_BINARY

#undef S_IFDIR
#define S_IFDIR DOS_S_IFDIR
#undef S_IFREG
#define S_IFREG DOS_S_IFREG
#undef S_IREAD
#define S_IREAD DOS_S_IREAD
#undef S_IWRITE
#define S_IWRITE DOS_S_IWRITE
#undef S_IEXEC
#define S_IEXEC DOS_S_IEXEC

#define SH_COMPAT DOS_SH_COMPAT
#define SH_DENYRW DOS_SH_DENYRW
#define SH_DENYWR DOS_SH_DENYWR
#define SH_DENYRD DOS_SH_DENYRD
#define SH_DENYNO DOS_SH_DENYNO

#endif

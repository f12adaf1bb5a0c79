/* Directories of the 16-bit runtime. */
#ifndef _DOS_DIRECT_H
#define _DOS_DIRECT_H

#include "_dos_c.h"

_DOS_BEGIN
int _chdir(const char *dir);
int _mkdir(const char *dir);
int _rmdir(const char *dir);
_DOS_END

#endif

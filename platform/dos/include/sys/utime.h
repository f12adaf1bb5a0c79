/* Setting a file's time stamp. */
#ifndef _DOS_SYS_UTIME_H
#define _DOS_SYS_UTIME_H

#include <sys/types.h>
#include "../_dos_c.h"

struct _utimbuf {
    time_t actime;
    time_t modtime;
};

_DOS_BEGIN
/* Sets the last-write time to times->modtime (the current time when times
   is null); MS-DOS keeps no access time. 0, or -1 with errno. */
int _utime(const char *name, struct _utimbuf *times);
_DOS_END

#endif

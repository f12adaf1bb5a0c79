/* Time of the 16-bit runtime. A time value counts seconds since
   1899-12-31 00:00:00 UTC in 32 unsigned bits, as in the Microsoft C
   runtimes of the DOS era. No time zone is configured: local time is UTC. */
#ifndef _DOS_TIME_H
#define _DOS_TIME_H

#include <stddef.h>
#include <sys/types.h>
#include "_dos_c.h"

struct tm {
    int tm_sec;
    int tm_min;
    int tm_hour;
    int tm_mday;
    int tm_mon;     /* 0 to 11 */
    int tm_year;    /* years since 1900 */
    int tm_wday;
    int tm_yday;
    int tm_isdst;
};

_DOS_BEGIN
/* Seconds that UTC is ahead of local time (positive west of Greenwich). */
extern long _timezone;
/* Normalises *t (fields out of range carry over) and returns its time
   value, or (time_t)-1 when it lies outside 1900-01-01 .. 2036-02-07. */
time_t mktime(struct tm *t);
_DOS_END

#endif

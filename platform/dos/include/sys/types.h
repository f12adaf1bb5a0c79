/* System types of the 16-bit runtime. */
#ifndef _DOS_SYS_TYPES_H
#define _DOS_SYS_TYPES_H

#include <stddef.h>

typedef long off_t;
typedef __PTRDIFF_TYPE__ ssize_t;
typedef unsigned long time_t;

#endif

/* The far heap of the Microsoft runtimes, which is the near heap in this
   small-data build. */
#ifndef _DOS_MALLOC_H
#define _DOS_MALLOC_H

#include <stdlib.h>

#define _fmalloc malloc
#define _ffree free
#define _frealloc realloc
#define _fcalloc calloc

#endif

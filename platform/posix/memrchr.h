// memrchr: the GNU C library's, declared with _GNU_SOURCE.
#ifndef TROVANE_MEMRCHR_H
#define TROVANE_MEMRCHR_H

#include <string.h>

#endif

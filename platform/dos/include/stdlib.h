/* Memory and process end of the 16-bit runtime. The heap is near: its
   blocks lie in the data segment and, where trovane enters flat mode,
   past it (platform/dos/memory.c). */
#ifndef _DOS_STDLIB_H
#define _DOS_STDLIB_H

#include <stddef.h>
#include "_dos_c.h"

#define EXIT_SUCCESS 0
#define EXIT_FAILURE 1
/* The C locale: one byte per character. */
#define MB_CUR_MAX 1

_DOS_BEGIN
void *malloc(size_t n);
void *calloc(size_t count, size_t size);
void *realloc(void *p, size_t n);
void free(void *p);
_DOS_NORETURN void exit(int code);
_DOS_NORETURN void _exit(int code);
#define _Exit _exit
_DOS_NORETURN void abort(void);
/* The value of an environment variable, in a buffer that the next call
   overwrites; null when it is not set. */
char *getenv(const char *name);
_DOS_END

#endif

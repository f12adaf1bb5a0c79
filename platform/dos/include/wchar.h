/* Wide characters of the C locale: every byte is one character and its
   own code. */
#ifndef _DOS_WCHAR_H
#define _DOS_WCHAR_H

#include <stddef.h>
#include "_dos_c.h"

#ifndef __cplusplus
typedef __WCHAR_TYPE__ wchar_t;
#endif
typedef unsigned int wint_t;
typedef struct { int unused; } mbstate_t;
#define WEOF ((wint_t)-1)

_DOS_BEGIN
wint_t btowc(int c);
int wctob(wint_t c);
size_t mbrtowc(wchar_t *wc, const char *s, size_t n, mbstate_t *ps);
size_t mbrlen(const char *s, size_t n, mbstate_t *ps);
int mbsinit(const mbstate_t *ps);
size_t wcrtomb(char *s, wchar_t wc, mbstate_t *ps);
size_t wcslen(const wchar_t *s);
int wcscoll(const wchar_t *a, const wchar_t *b);
_DOS_END

#endif

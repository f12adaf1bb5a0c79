/* Wide-character classes of the C locale: those of ctype.h. */
#ifndef _DOS_WCTYPE_H
#define _DOS_WCTYPE_H

#include <wchar.h>

typedef int wctype_t;

_DOS_BEGIN
wctype_t wctype(const char *name);
int iswctype(wint_t c, wctype_t type);
int iswalnum(wint_t c);
int iswalpha(wint_t c);
int iswlower(wint_t c);
int iswupper(wint_t c);
int iswspace(wint_t c);
wint_t towlower(wint_t c);
wint_t towupper(wint_t c);
_DOS_END

#endif

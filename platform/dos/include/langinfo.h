/* Locale facts: the C locale is the only one. */
#ifndef _DOS_LANGINFO_H
#define _DOS_LANGINFO_H

#include "_dos_c.h"

typedef int nl_item;
#define CODESET 0

_DOS_BEGIN
char *nl_langinfo(nl_item item);
_DOS_END

#endif

/* mingw has no <langinfo.h>. The regex module asks only for the name
   of the character set, to tell UTF-8 apart; the runtime's C locale
   is a single-byte one. */
#ifndef TROVANE_MINGW_LANGINFO_H
#define TROVANE_MINGW_LANGINFO_H

typedef int nl_item;
#define CODESET 14

static inline char *nl_langinfo(nl_item item)
{
    (void) item;
    return (char *) "";
}

#endif

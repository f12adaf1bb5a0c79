/* Character classes of the C locale: ASCII only, bytes 80h-FFh are in no
   class. */
#ifndef _DOS_CTYPE_H
#define _DOS_CTYPE_H

#include "_dos_c.h"

_DOS_BEGIN
int isalnum(int c);
int isalpha(int c);
int isblank(int c);
int iscntrl(int c);
int isdigit(int c);
int isgraph(int c);
int islower(int c);
int isprint(int c);
int ispunct(int c);
int isspace(int c);
int isupper(int c);
int isxdigit(int c);
int tolower(int c);
int toupper(int c);
_DOS_END

#endif

/* Only the C locale exists. */
#ifndef _DOS_LOCALE_H
#define _DOS_LOCALE_H

#include <stddef.h>

#define LC_ALL 0
#define LC_COLLATE 1
#define LC_CTYPE 2

#endif

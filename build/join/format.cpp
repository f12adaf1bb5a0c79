/*
 * Formats into a 256-byte stack buffer and, if the text is longer, again into a string of the
 * length vsnprintf reported.
 */
#include "format.h"

#include <stdarg.h>
#include <stdio.h>

std::string strf(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    char small[256];
    int n = vsnprintf(small, sizeof small, fmt, ap);
    va_end(ap);
    if (n < 0)
        return std::string();
    if ((size_t)n < sizeof small)
        return std::string(small, (size_t)n);
    std::string s((size_t)n + 1, '\0');
    // The first pass used up ap, so it is started anew.
    va_start(ap, fmt);
    vsnprintf(&s[0], s.size(), fmt, ap);
    va_end(ap);
    s.resize((size_t)n);
    return s;
}

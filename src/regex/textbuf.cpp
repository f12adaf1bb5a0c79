#include <stdlib.h>
#include <string.h>

#include "textbuf.h"

int text_reserve(text_buf *b, size_t more)
{
    if (more > (size_t)-1 - b->len - 1)
        return 1;
    size_t need = b->len + more + 1;
    if (need <= b->cap)
        return 0;
    size_t cap = b->cap ? b->cap : 64;
    while (cap < need)
        cap = cap > (size_t)-1 / 2 ? need : cap * 2;
    char *p = (char *)realloc(b->data, cap);
    // Where memory is short, the exact size may still fit.
    if (!p && cap > need)
        p = (char *)realloc(b->data, cap = need);
    if (!p)
        return 1;
    b->data = p;
    b->cap = cap;
    return 0;
}

int text_append(text_buf *b, const char *p, size_t n)
{
    if (text_reserve(b, n))
        return 1;
    memcpy(b->data + b->len, p, n);
    b->len += n;
    b->data[b->len] = '\0';
    return 0;
}

/* Wide characters of the C locale, which the regex library asks for:
   each byte is one character whose code is the byte's value. */
#include <ctype.h>
#include <langinfo.h>
#include <string.h>
#include <wchar.h>
#include <wctype.h>

/* Treats each byte as one wide character, so conversion needs no state and the mbstate_t arguments
   are ignored. Classification goes from a name through wctype to one of these numbers, which
   iswctype maps to the matching ctype function. Codes above 0xff belong to no class and have no
   case or byte form. */
enum { W_ALNUM = 1, W_ALPHA, W_BLANK, W_CNTRL, W_DIGIT, W_GRAPH, W_LOWER, W_PRINT,
       W_PUNCT, W_SPACE, W_UPPER, W_XDIGIT };

/* The names stand in the order of the W_ values, since wctype returns the position counted from 1.
   The written final \0 plus the literal's own terminator form an empty string that ends its loop. */
static const char class_names[] =
    "alnum\0alpha\0blank\0cntrl\0digit\0graph\0lower\0print\0punct\0space\0upper\0xdigit\0";

wint_t btowc(int c)
{
    return c == -1 ? WEOF : (wint_t)(unsigned char)c;
}

int wctob(wint_t c)
{
    return c <= 0xff ? (int)c : -1;
}

size_t mbrtowc(wchar_t *wc, const char *s, size_t n, mbstate_t *ps)
{
    (void)ps;
    if (!s)
        return 0;
    if (n == 0)
        return (size_t)-2;
    /* Through unsigned char, byte 0xE9 becomes 233 even where char is signed. */
    if (wc)
        *wc = (wchar_t)(unsigned char)*s;
    /* The length is 0 for the terminator and 1 for other bytes; with n 0 the -2 above means an
       incomplete character. */
    return *s != '\0';
}

size_t mbrlen(const char *s, size_t n, mbstate_t *ps)
{
    return mbrtowc(0, s, n, ps);
}

int mbsinit(const mbstate_t *ps)
{
    (void)ps;
    return 1;
}

size_t wcrtomb(char *s, wchar_t wc, mbstate_t *ps)
{
    (void)ps;
    if (!s)
        return 1;
    if ((unsigned)wc > 0xff)
        return (size_t)-1;
    *s = (char)wc;
    return 1;
}

size_t wcslen(const wchar_t *s)
{
    size_t n = 0;
    while (s[n])
        n++;
    return n;
}

int wcscoll(const wchar_t *a, const wchar_t *b)
{
    /* If b ends first the characters differ, so neither string is read past its terminator. */
    while (*a && *a == *b)
        a++, b++;
    return (*a > *b) - (*a < *b);
}

wctype_t wctype(const char *name)
{
    int n = 1;
    for (const char *p = class_names; *p; p += strlen(p) + 1, n++)
        if (strcmp(p, name) == 0)
            return n;
    return 0;
}

int iswctype(wint_t c, wctype_t type)
{
    /* The ctype functions are defined only for unsigned char values and EOF. */
    if (c > 0xff)
        return 0;
    int b = (int)c;
    switch (type) {
    case W_ALNUM: return isalnum(b);
    case W_ALPHA: return isalpha(b);
    case W_BLANK: return isblank(b);
    case W_CNTRL: return iscntrl(b);
    case W_DIGIT: return isdigit(b);
    case W_GRAPH: return isgraph(b);
    case W_LOWER: return islower(b);
    case W_PRINT: return isprint(b);
    case W_PUNCT: return ispunct(b);
    case W_SPACE: return isspace(b);
    case W_UPPER: return isupper(b);
    case W_XDIGIT: return isxdigit(b);
    }
    /* Reached with type 0, wctype's answer to an unknown name. */
    return 0;
}

int iswalnum(wint_t c) { return iswctype(c, W_ALNUM); }
int iswalpha(wint_t c) { return iswctype(c, W_ALPHA); }
int iswlower(wint_t c) { return iswctype(c, W_LOWER); }
int iswupper(wint_t c) { return iswctype(c, W_UPPER); }
int iswspace(wint_t c) { return iswctype(c, W_SPACE); }
wint_t towlower(wint_t c) { return c > 0xff ? c : (wint_t)tolower((int)c); }
wint_t towupper(wint_t c) { return c > 0xff ? c : (wint_t)toupper((int)c); }

char *nl_langinfo(nl_item item)
{
    static char codeset[] = "ANSI_X3.4-1968";
    static char empty[] = "";
    return item == CODESET ? codeset : empty;
}

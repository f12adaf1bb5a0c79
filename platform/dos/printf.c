/* Formatted output: the conversions d i u o x X c s p %, the flags
   - + space # 0, width and precision (also as *), and the lengths hh h l
   z j t. 64-bit values (ll) are not supported. */
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>

/* Where formatted characters go: a stream through a small chunk, or a
   string of `room` bytes. */
struct sink {
    /* Non-null sends characters to the stream through chunk; null sends them to dst, bounded by
       room. Each entry point sets only the fields its own path reads. */
    FILE *fp;
    char *dst;
    size_t room;
    size_t count;       /* characters produced, also those that did not fit */
    int failed;
    unsigned used;
    char chunk[64];
};

struct directive {
    int left, plus, space, alt, zero;
    int width;
    int precision;      /* -1: none */
    char length;        /* 'H' hh, 'h', 'l', or 0 */
    char conv;
};

static void drain(struct sink *k)
{
    /* A short write is only remembered in failed; vfprintf turns it into -1 at the end. */
    if (k->used && fwrite(k->chunk, 1, k->used, k->fp) != k->used)
        k->failed = 1;
    /* Emptied after a failure too, so that emit can't run past the end of chunk. */
    k->used = 0;
}

static void emit(struct sink *k, char c)
{
    /* Counted before the check for room, so vsnprintf returns the full length: "abcdef" into 4
       bytes stores "abc" and returns 6. The last byte of room is kept for the NUL. */
    k->count++;
    if (k->fp) {
        k->chunk[k->used++] = c;
        if (k->used == sizeof k->chunk)
            drain(k);
    } else if (k->room > 1) {
        *k->dst++ = c;
        k->room--;
    }
}

static void emit_run(struct sink *k, char c, int n)
{
    /* A negative n writes nothing, so emit_field passes its padding without checking that the text
       is shorter than the width. */
    while (n-- > 0)
        emit(k, c);
}

static void emit_text(struct sink *k, const char *s, size_t n)
{
    while (n--)
        emit(k, *s++);
}

/* Writes `body` (n characters) after `prefix`, padded to the width. */
static void emit_field(struct sink *k, const struct directive *f, const char *prefix,
                       const char *body, int n, int zeros)
{
    int plen = (int)strlen(prefix);
    /* For "%8.3d" and -42 the prefix is "-", zeros is 1 and n is 2, so pad is 8 - 1 - 1 - 2 = 4
       and the field is four spaces and "-042". */
    int pad = f->width - plen - zeros - n;
    if (!f->left && !(f->zero && f->precision < 0 && f->conv != 's' && f->conv != 'c'))
        emit_run(k, ' ', pad);
    emit_text(k, prefix, (size_t)plen);
    /* Zero padding goes between prefix and digits: "%05d" of -42 gives "-0042". A precision turns
       it off, and the spaces above are written instead, so the padding comes out once. */
    if (!f->left && f->zero && f->precision < 0 && f->conv != 's' && f->conv != 'c')
        emit_run(k, '0', pad);
    emit_run(k, '0', zeros);
    emit_text(k, body, (size_t)n);
    if (f->left)
        emit_run(k, ' ', pad);
}

static size_t bounded_len(const char *s, size_t max)
{
    /* Stops at max without looking at s[max], so "%.3s" works on text that has no NUL. */
    size_t n = 0;
    while (n < max && s[n])
        n++;
    return n;
}

static void emit_number(struct sink *k, const struct directive *f, unsigned long v, int negative)
{
    /* Filled from the end backwards, lowest digit first. A 32-bit value needs at most 11 digits,
       in octal. */
    char digits[12];
    const char *set = f->conv == 'X' ? "0123456789ABCDEF" : "0123456789abcdef";
    unsigned base = f->conv == 'o' ? 8 : (f->conv == 'x' || f->conv == 'X' || f->conv == 'p') ? 16 : 10;
    int n = 0;
    while (v) {
        digits[sizeof digits - 1 - n++] = set[v % base];
        v /= base;
    }
    /* A value of 0 leaves the loop with no digits, so its "0" comes from zeros. "%.0d" of 0 prints
       nothing; with # in octal the last branch of the prefix chain supplies the zero. */
    int zeros = f->precision > n ? f->precision - n : 0;
    if (n == 0 && f->precision != 0 && !(f->alt && base == 8))
        zeros = zeros ? zeros : 1;
    const char *prefix = "";
    /* One prefix at most is chosen, and the sign wins. The # of octal is a leading zero instead,
       added only when the precision has not already given one: "%#o" of 8 gives "010". */
    if (negative)
        prefix = "-";
    else if (f->plus && (f->conv == 'd' || f->conv == 'i'))
        prefix = "+";
    else if (f->space && (f->conv == 'd' || f->conv == 'i'))
        prefix = " ";
    else if ((f->alt && base == 16 && n) || f->conv == 'p')
        prefix = f->conv == 'X' ? "0X" : "0x";
    else if (f->alt && base == 8 && zeros == 0)
        zeros = 1;
    emit_field(k, f, prefix, digits + sizeof digits - n, n, zeros);
}

/* Reads the flags, width, precision and length at *p into f. */
static const char *parse_directive(const char *p, struct directive *f, va_list *ap)
{
    memset(f, 0, sizeof *f);
    f->precision = -1;
    /* Flags may come in any order and may repeat; the first other character ends them. */
    for (;; p++) {
        if (*p == '-') f->left = 1;
        else if (*p == '+') f->plus = 1;
        else if (*p == ' ') f->space = 1;
        else if (*p == '#') f->alt = 1;
        else if (*p == '0') f->zero = 1;
        else break;
    }
    if (*p == '*') {
        f->width = va_arg(*ap, int);
        /* A negative width from * means left alignment in the positive width. */
        if (f->width < 0) {
            f->left = 1;
            f->width = -f->width;
        }
        p++;
    }
    while (*p >= '0' && *p <= '9')
        f->width = f->width * 10 + (*p++ - '0');
    if (*p == '.') {
        p++;
        f->precision = 0;
        if (*p == '*') {
            /* A negative value here counts as no precision, since the later tests look for < 0. */
            f->precision = va_arg(*ap, int);
            p++;
        }
        while (*p >= '0' && *p <= '9')
            f->precision = f->precision * 10 + (*p++ - '0');
    }
    /* hh has to be tested first, or its first h would be taken alone and the second as the
       conversion. */
    if (*p == 'h' && p[1] == 'h') {
        f->length = 'H';
        p += 2;
    } else if (*p == 'h' || *p == 'l') {
        f->length = *p++;
    } else if (*p == 'z' || *p == 'j' || *p == 't') {
        p++;             /* all three are 32 bits here, like long */
    }
    f->conv = *p;
    /* Points at the conversion character itself, which the loop in format steps over, or at the
       NUL when the string ends early. */
    return p;
}

static void convert(struct sink *k, struct directive *f, va_list *ap)
{
    switch (f->conv) {
    case 'd':
    case 'i': {
        /* char and short arguments arrive promoted to int, so they are fetched as int and then cut
           down: "%hhd" of 300 prints 44. */
        long v = f->length == 'l' ? va_arg(*ap, long) : va_arg(*ap, int);
        if (f->length == 'h')
            v = (short)v;
        else if (f->length == 'H')
            v = (signed char)v;
        /* Negated as unsigned, because the most negative long has no positive counterpart. */
        emit_number(k, f, v < 0 ? 0UL - (unsigned long)v : (unsigned long)v, v < 0);
        break;
    }
    case 'u':
    case 'o':
    case 'x':
    case 'X': {
        unsigned long v = f->length == 'l' ? va_arg(*ap, unsigned long) : va_arg(*ap, unsigned);
        if (f->length == 'h')
            v = (unsigned short)v;
        else if (f->length == 'H')
            v = (unsigned char)v;
        emit_number(k, f, v, 0);
        break;
    }
    case 'p':
        emit_number(k, f, (unsigned long)(uintptr_t)va_arg(*ap, void *), 0);
        break;
    case 'c': {
        char c = (char)va_arg(*ap, int);
        /* The length is given as 1, so a NUL character is written like any other. */
        emit_field(k, f, "", &c, 1, 0);
        break;
    }
    case 's': {
        const char *s = va_arg(*ap, const char *);
        if (!s)
            s = "(null)";
        size_t n = f->precision >= 0 ? bounded_len(s, (size_t)f->precision) : strlen(s);
        emit_field(k, f, "", s, (int)n, 0);
        break;
    }
    /* Takes no argument and ignores the width. A conversion not listed here writes nothing and
       takes no argument either. */
    case '%':
        emit(k, '%');
        break;
    }
}

static void format(struct sink *k, const char *fmt, va_list ap)
{
    va_list args;
    /* The helpers need a pointer to one list that they all advance; a va_list parameter may be an
       array type, whose address has the wrong type, so a local copy is used. */
    va_copy(args, ap);
    for (const char *p = fmt; *p; p++) {
        if (*p != '%') {
            emit(k, *p);
            continue;
        }
        struct directive f;
        p = parse_directive(p + 1, &f, &args);
        /* The format ended inside a directive; going on would step p past the NUL. */
        if (!*p)
            break;
        convert(k, &f, &args);
    }
    va_end(args);
}

int vfprintf(FILE *fp, const char *fmt, va_list ap)
{
    struct sink k;
    k.fp = fp;
    k.count = 0;
    k.failed = 0;
    k.used = 0;
    format(&k, fmt, ap);
    /* Writes the last characters, which did not fill a chunk. */
    drain(&k);
    return k.failed ? -1 : (int)k.count;
}

int vsnprintf(char *s, size_t n, const char *fmt, va_list ap)
{
    struct sink k;
    k.fp = 0;
    k.dst = s;
    k.room = n;
    k.count = 0;
    format(&k, fmt, ap);
    /* With n 0 nothing is stored, not even the NUL, and s may be null; the return value still
       gives the length. */
    if (n)
        *k.dst = '\0';
    return (int)k.count;
}

int fprintf(FILE *fp, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int r = vfprintf(fp, fmt, ap);
    va_end(ap);
    return r;
}

int printf(const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int r = vfprintf(stdout, fmt, ap);
    va_end(ap);
    return r;
}

int snprintf(char *s, size_t n, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    int r = vsnprintf(s, n, fmt, ap);
    va_end(ap);
    return r;
}

int sprintf(char *s, const char *fmt, ...)
{
    va_list ap;
    va_start(ap, fmt);
    /* The largest size_t stands for no limit, so the caller must provide enough room. */
    int r = vsnprintf(s, (size_t)-1, fmt, ap);
    va_end(ap);
    return r;
}

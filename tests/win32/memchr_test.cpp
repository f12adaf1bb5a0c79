// The Windows program's memchr, both ways it searches (sixteen bytes at a
// time, four bytes at a time for processors without SSE2), against a
// byte-by-byte search: every start in an aligned block, every length up
// to several blocks, the byte at each place, and the byte just outside
// the n bytes on either side, where a block-wise search reads too. The
// file's functions are its own: the test compiles it.
#include <stdio.h>
#include <string.h>

#include "../../platform/win32/runtime.cpp"

static const unsigned char *by_bytes(const unsigned char *p, unsigned char b, size_t n)
{
    for (size_t i = 0; i < n; i++)
        if (p[i] == b)
            return p + i;
    return 0;
}

typedef const void *search_fn(const unsigned char *, unsigned char, size_t);

// Returns the number of answers that differ from the byte-by-byte one.
static int check(const char *name, search_fn *search)
{
    alignas(16) static unsigned char text[256];
    int failed = 0;
    for (size_t start = 16; start < 48; start++) {
        for (size_t n = 0; n <= 80; n++) {
            // -1: nowhere; n: just after the n bytes; start - 1: just before.
            for (long at = -2; at <= (long)n; at++) {
                memset(text, 'x', sizeof text);
                if (at == -2)
                    text[start - 1] = '\n';
                else if (at >= 0)
                    text[start + (size_t)at] = '\n';
                const unsigned char *p = text + start;
                const void *want = by_bytes(p, '\n', n), *got = search(p, '\n', n);
                if (got != want && failed++ < 5)
                    printf("FAIL %s: start %u, %u bytes, newline at %ld: %s\n", name,
                           (unsigned)start, (unsigned)n, at, got ? "found" : "not found");
            }
        }
    }
    return failed;
}

int main()
{
    int failed = check("four bytes at a time", find_by_words);
    failed += check("sixteen bytes at a time", find_by_blocks);
    // And as the program calls it, with a byte above 127.
    const char high[] = "abc\xe9z";
    if (memchr(high, 0xe9, 5) != high + 3 || memchr(high, 'q', 5) || memchr(high, 'a', 0))
        failed += printf("FAIL memchr\n") > 0;
    printf("%d answers differ\n", failed);
    return failed != 0;
}

// The Windows program's memmove (and memcpy, which is it), both ways it
// copies (sixteen bytes at a time, four bytes at a time for processors
// without SSE2), against a byte-by-byte copy: every length up to several
// blocks, from every start in a block, to places before and after the
// source that overlap it or not, and no byte outside the destination
// touched. The file's functions are its own: the test compiles it.
#include <stdio.h>

#include "../../platform/win32/runtime.cpp"

enum { SIZE = 512, BASE = 200 };

// The copy of n bytes from `from` to `to` within `text`, as memmove gives.
static void by_bytes(unsigned char *text, size_t to, size_t from, size_t n)
{
    static unsigned char held[SIZE];
    for (size_t i = 0; i < n; i++)
        held[i] = text[from + i];
    for (size_t i = 0; i < n; i++)
        text[to + i] = held[i];
}

// Returns the number of copies that differ from the byte-by-byte one.
static int check(const char *name, move_fn *move)
{
    alignas(16) static unsigned char got[SIZE], want[SIZE];
    int failed = 0;
    for (size_t start = BASE; start < BASE + 16; start++) {
        for (size_t n = 0; n <= 100; n++) {
            for (long shift = -120; shift <= 120; shift++) {
                for (size_t i = 0; i < SIZE; i++)
                    got[i] = want[i] = (unsigned char)(i * 37 + 11);
                size_t to = (size_t)((long)start + shift);
                by_bytes(want, to, start, n);
                move(got + to, got + start, n);
                if (memcmp(got, want, SIZE) != 0 && failed++ < 5)
                    printf("FAIL %s: %u bytes from %u to %u\n", name, (unsigned)n,
                           (unsigned)start, (unsigned)to);
            }
        }
    }
    return failed;
}

int main()
{
    int failed = check("four bytes at a time", move_by_words);
    failed += check("sixteen bytes at a time", move_by_blocks);
    // And as the program calls them.
    char text[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    char *volatile at = text;   // no copy the compiler makes itself
    if (memmove(at + 1, at, 30) != at + 1 || memcmp(text, "00123456789abcdefghijklmnopqrstvwxyz", 37) ||
        memcpy(at, at + 20, 5) != at || memcmp(text, "jklmn", 5))
        failed += printf("FAIL memmove, memcpy\n") > 0;
    printf("%d copies differ\n", failed);
    return failed != 0;
}

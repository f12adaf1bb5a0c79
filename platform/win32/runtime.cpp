// memchr, which the C runtime has too slow: Wine's compares byte by byte,
// and the line reader, the text-mode input and the output look for line
// ends with it in every byte of the text.
#include <cpuid.h>
#include <emmintrin.h>
#include <stdint.h>
#include <string.h>


#define ONES 0x01010101u
#define HIGHS 0x80808080u

// Nonzero when one of the four bytes of w is zero.
static inline uint32_t has_zero(uint32_t w)
{
    return (w - ONES) & ~w & HIGHS;
}

// For processors without SSE2: four bytes at a time.
static const void *find_by_words(const unsigned char *p, unsigned char b, size_t n)
{
    for (; n && ((uintptr_t)p & 3); p++, n--)
        if (*p == b)
            return p;
    uint32_t all = b * ONES;
    for (; n >= 4; p += 4, n -= 4) {
        uint32_t w;
        memcpy(&w, p, 4);
        if (has_zero(w ^ all))
            break;
    }
    for (; n; p++, n--)
        if (*p == b)
            return p;
    return 0;
}

// Sixteen bytes at a time, in aligned blocks: a block never crosses a
// page, so the bytes of the first and last block outside the n bytes can
// be read, and their matches are left out.
__attribute__((target("sse2"))) static const void *find_by_blocks(const unsigned char *p,
                                                                   unsigned char b, size_t n)
{
    size_t skew = (uintptr_t)p & 15;
    const __m128i *block = (const __m128i *)(p - skew);
    const __m128i all = _mm_set1_epi8((char)b);
    unsigned hits = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128(block), all)) >> skew;
    size_t first = 0;   // the offset from p of the byte that bit 0 of hits stands for
    if (!hits) {
        for (first = 16 - skew; first < n; first += 16) {
            hits = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(_mm_load_si128(++block), all));
            if (hits)
                break;
        }
        if (!hits)
            return 0;
    }
    size_t at = first + (size_t)__builtin_ctz(hits);
    return at < n ? p + at : 0;
}

typedef const void *find_fn(const unsigned char *, unsigned char, size_t);

static find_fn *choose_find(void)
{
    unsigned a, b, c, d;
    return __get_cpuid(1, &a, &b, &c, &d) && (d & bit_SSE2) ? find_by_blocks : find_by_words;
}

extern "C" void *memchr(const void *s, int c, size_t n)
{
    // Chosen at the first call (a processor query is slow in a virtual
    // machine); threads that race there choose the same.
    static find_fn *find;
    if (!find)
        find = choose_find();
    return n ? (void *)find((const unsigned char *)s, (unsigned char)c, n) : 0;
}

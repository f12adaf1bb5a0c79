// memchr, memcpy and memmove, which the C runtime has too slow: Wine's
// memchr compares byte by byte, and the line reader, the text-mode input
// and the output look for line ends with it in every byte of the text;
// its memmove, under memcpy too, is slow to start, and the substitution
// and the line reader copy a few bytes at a time.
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
        uint32_t w = *(const uint32_t *)p;   // p is aligned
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

// The copies must not become calls of memcpy or memmove, which they are.
#define NO_CALLS __attribute__((optimize("no-tree-loop-distribute-patterns")))

// Unaligned words, read and written without memcpy, which is defined here.
typedef uint16_t __attribute__((may_alias, aligned(1))) loose16;
typedef uint32_t __attribute__((may_alias, aligned(1))) loose32;
typedef uint64_t __attribute__((may_alias, aligned(1))) loose64;

// From `size` to 2 * `size` bytes, either way round: all are loaded before
// any is stored.
#define MOVE_PAIR(type, d, s, n)                                                                   \
    do {                                                                                           \
        type head_ = *(const type *)(s), tail_ = *(const type *)((s) + (n) - sizeof(type));       \
        *(type *)(d) = head_;                                                                      \
        *(type *)((d) + (n) - sizeof(type)) = tail_;                                               \
    } while (0)

// Blocks of `type` from the end that moves away from the other range:
// each block is loaded before any store reaches it, and the first and last
// block, which may overlap their neighbours, are loaded before all.
#define MOVE_BLOCKS(type, load, store, d, s, n)                                                    \
    do {                                                                                           \
        const size_t size_ = sizeof(type);                                                         \
        type first_ = load(s), last_ = load(s + n - size_);                                        \
        if ((uintptr_t)d - (uintptr_t)s >= n) {                                                    \
            for (size_t i_ = size_; i_ < n - size_; i_ += size_)                                   \
                store(d + i_, load(s + i_));                                                       \
        } else {                                                                                   \
            for (size_t i_ = n - size_; i_ > size_; i_ -= size_)                                   \
                store(d + i_ - size_, load(s + i_ - size_));                                       \
        }                                                                                          \
        store(d, first_);                                                                          \
        store(d + n - size_, last_);                                                               \
    } while (0)

static inline uint32_t load_word(const unsigned char *p)
{
    return *(const loose32 *)p;
}

static inline void store_word(unsigned char *p, uint32_t w)
{
    *(loose32 *)p = w;
}

NO_CALLS static void move_by_words(unsigned char *d, const unsigned char *s, size_t n)
{
    if (n >= 8)
        MOVE_BLOCKS(uint32_t, load_word, store_word, d, s, n);
    else if (n >= 4)
        MOVE_PAIR(loose32, d, s, n);
    else if (n >= 2)
        MOVE_PAIR(loose16, d, s, n);
    else if (n)
        *d = *s;
}

__attribute__((target("sse2"))) static inline __m128i load_block(const unsigned char *p)
{
    return _mm_loadu_si128((const __m128i *)p);
}

__attribute__((target("sse2"))) static inline void store_block(unsigned char *p, __m128i v)
{
    _mm_storeu_si128((__m128i *)p, v);
}

NO_CALLS __attribute__((target("sse2"))) static void move_by_blocks(unsigned char *d,
                                                                    const unsigned char *s,
                                                                    size_t n)
{
    if (n >= 32)
        MOVE_BLOCKS(__m128i, load_block, store_block, d, s, n);
    else if (n >= 16) {
        __m128i head = load_block(s), tail = load_block(s + n - 16);
        store_block(d, head);
        store_block(d + n - 16, tail);
    }
    else if (n >= 8)
        MOVE_PAIR(loose64, d, s, n);
    else if (n >= 4)
        MOVE_PAIR(loose32, d, s, n);
    else if (n >= 2)
        MOVE_PAIR(loose16, d, s, n);
    else if (n)
        *d = *s;
}

typedef void move_fn(unsigned char *, const unsigned char *, size_t);

static move_fn *choose_move(void)
{
    unsigned a, b, c, d;
    return __get_cpuid(1, &a, &b, &c, &d) && (d & bit_SSE2) ? move_by_blocks : move_by_words;
}

extern "C" void *memmove(void *to, const void *from, size_t n)
{
    // Chosen as memchr's search is; the runtime's start-up copies already.
    static move_fn *move;
    if (!move)
        move = choose_move();
    move((unsigned char *)to, (const unsigned char *)from, n);
    return to;
}

extern "C" void *memcpy(void *to, const void *from, size_t n)
{
    return memmove(to, from, n);
}

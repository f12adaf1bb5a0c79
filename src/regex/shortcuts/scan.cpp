// The vector scans. Each kind of processor gets functions compiled for it
// (target attributes); which run is asked of the processor once.
#include <immintrin.h>
#include <stdint.h>
#include <string.h>

#include <atomic>

#include "scan.h"

enum { LEVEL_UNKNOWN = 0, LEVEL_SCALAR = SCAN_SCALAR, LEVEL_SSE2 = SCAN_SSE2, LEVEL_AVX2 = SCAN_AVX2 };

// Every thread works the level out alike; the first to do so keeps it.
static std::atomic<int> level{ LEVEL_UNKNOWN };
static std::atomic<int> most{ LEVEL_AVX2 };   // the fastest kind allowed

static int vector_level(void)
{
    int known = level.load(std::memory_order_relaxed);
    if (known != LEVEL_UNKNOWN)
        return known;
    __builtin_cpu_init();   // done once before main where the runtime does it; no harm again
    int allowed = most.load(std::memory_order_relaxed);
    known = __builtin_cpu_supports("avx2") && allowed >= LEVEL_AVX2   ? LEVEL_AVX2
            : __builtin_cpu_supports("sse2") && allowed >= LEVEL_SSE2 ? LEVEL_SSE2
                                                                       : LEVEL_SCALAR;
    level.store(known, std::memory_order_relaxed);
    return known;
}

void scan_use(int kind)
{
    most.store(kind, std::memory_order_relaxed);
    level.store(LEVEL_UNKNOWN, std::memory_order_relaxed);
}

// ---- a set of bytes

void byte_scan_make(byte_scan *s, const unsigned char *in)
{
    memset(s, 0, sizeof *s);
    for (int c = 0; c < 256; c++)
        s->in[c] = in[c] != 0;
    int r = 0;
    for (int c = 0; c < 256; c++) {
        if (!s->in[c] || (c > 0 && s->in[c - 1]))
            continue;
        int end = c;
        while (end < 255 && s->in[end + 1])
            end++;
        if (r == SCAN_RANGES) {
            s->ranges = 0;
            return;
        }
        s->low[r] = (unsigned char)c;
        s->width[r] = (unsigned char)(end - c);
        r++;
    }
    s->ranges = r;
}

static size_t scalar_first_byte(const byte_scan *s, const unsigned char *p, size_t i, size_t n)
{
    while (i < n && !s->in[p[i]])
        i++;
    return i;
}

// Each vector scan reads blocks while whole ones fit; the places after the
// last of them are read as one more block that ends where the text does,
// with the places it shares with the blocks before masked off. A text
// too short for one block goes to the narrower scan.

// The mask of the places below `from` in a block that begins at `at`.
static inline unsigned seen_before(size_t at, size_t from)
{
    return from > at ? (1u << (from - at)) - 1 : 0;
}

__attribute__((target("avx2"))) static unsigned avx2_in_mask(const byte_scan *s,
                                                             const unsigned char *at)
{
    __m256i v = _mm256_loadu_si256((const __m256i *)at);
    __m256i hit = _mm256_setzero_si256();
    for (int r = 0; r < s->ranges; r++) {
        __m256i t = _mm256_sub_epi8(v, _mm256_set1_epi8((char)s->low[r]));
        __m256i w = _mm256_set1_epi8((char)s->width[r]);
        hit = _mm256_or_si256(hit, _mm256_cmpeq_epi8(_mm256_min_epu8(t, w), t));
    }
    return (unsigned)_mm256_movemask_epi8(hit);
}

__attribute__((target("sse2"))) static unsigned sse2_in_mask(const byte_scan *s,
                                                            const unsigned char *at)
{
    __m128i v = _mm_loadu_si128((const __m128i *)at);
    __m128i hit = _mm_setzero_si128();
    for (int r = 0; r < s->ranges; r++) {
        __m128i t = _mm_sub_epi8(v, _mm_set1_epi8((char)s->low[r]));
        __m128i w = _mm_set1_epi8((char)s->width[r]);
        hit = _mm_or_si128(hit, _mm_cmpeq_epi8(_mm_min_epu8(t, w), t));
    }
    return (unsigned)_mm_movemask_epi8(hit);
}

__attribute__((target("sse2"))) static size_t sse2_first_byte(const byte_scan *s,
                                                             const unsigned char *p, size_t n)
{
    if (n < 16)
        return scalar_first_byte(s, p, 0, n);
    size_t i = 0;
    for (; i + 16 <= n; i += 16) {
        unsigned mask = sse2_in_mask(s, p + i);
        if (mask)
            return i + (size_t)__builtin_ctz(mask);
    }
    unsigned mask = i < n ? sse2_in_mask(s, p + n - 16) & ~seen_before(n - 16, i) : 0;
    return mask ? n - 16 + (size_t)__builtin_ctz(mask) : n;
}

__attribute__((target("avx2"))) static size_t avx2_first_byte(const byte_scan *s,
                                                              const unsigned char *p, size_t n)
{
    if (n < 32)
        return sse2_first_byte(s, p, n);
    size_t i = 0;
    for (; i + 32 <= n; i += 32) {
        unsigned mask = avx2_in_mask(s, p + i);
        if (mask)
            return i + (size_t)__builtin_ctz(mask);
    }
    unsigned mask = i < n ? avx2_in_mask(s, p + n - 32) & ~seen_before(n - 32, i) : 0;
    return mask ? n - 32 + (size_t)__builtin_ctz(mask) : n;
}

size_t byte_scan_first(const byte_scan *s, const char *text, size_t n)
{
    const unsigned char *p = (const unsigned char *)text;
    if (!s->ranges)
        return scalar_first_byte(s, p, 0, n);
    switch (vector_level()) {
    case LEVEL_AVX2: return avx2_first_byte(s, p, n);
    case LEVEL_SSE2: return sse2_first_byte(s, p, n);
    }
    return scalar_first_byte(s, p, 0, n);
}

// ---- runs of a set

// The longest run the vector scan looks for.
#define RUN_VECTOR_MOST 32

// Bit k set where place at + k is in the set, for w places (64, 32 or 16).
__attribute__((target("avx2"))) static uint64_t avx2_window(const byte_scan *s,
                                                           const unsigned char *at, size_t w)
{
    if (w == 16)
        return sse2_in_mask(s, at);
    uint64_t m = avx2_in_mask(s, at);
    return w == 64 ? m | (uint64_t)avx2_in_mask(s, at + 32) << 32 : m;
}

__attribute__((target("sse2"))) static uint64_t sse2_window(const byte_scan *s,
                                                           const unsigned char *at, size_t w)
{
    uint64_t m = 0;
    for (size_t k = 0; k < w / 16; k++)
        m |= (uint64_t)sse2_in_mask(s, at + 16 * k) << (16 * k);
    return m;
}

// Windows of w places, the last of them ending where the text does, its
// places before i left out. A window holds whole the runs of its first
// w + 1 - least places, and the run of each place after them ends in it
// when it ends the text.
static size_t vector_runs(int kind, const byte_scan *s, const unsigned char *p, size_t i,
                          size_t n, size_t least, size_t w, size_t *end)
{
    for (;;) {
        size_t at = i + w <= n ? i : n - w;
        uint64_t in = kind == LEVEL_AVX2 ? avx2_window(s, p + at, w) : sse2_window(s, p + at, w);
        in &= ~((1ull << (i - at)) - 1);
        // Bit k of `runs`: places k to k + least - 1 are all in the set.
        uint64_t runs = in;
        for (size_t k = 1; k < least && runs; k++)
            runs &= in >> k;
        if (runs) {
            size_t b = (size_t)__builtin_ctzll(runs);
            uint64_t out = ~in >> b;
            size_t j = out ? at + b + (size_t)__builtin_ctzll(out) : at + 64;
            if (j > n)
                j = n;
            while (j < n && s->in[p[j]])
                j++;
            *end = j;
            return at + b;
        }
        if (at + w == n)
            return n;
        i = at + w + 1 - least;
    }
}

size_t run_scan_first(const byte_scan *s, const char *text, size_t n, size_t from, size_t least,
                      size_t *end)
{
    const unsigned char *p = (const unsigned char *)text;
    size_t i = from;
    size_t left = n - from;
    size_t w = left >= 64 ? 64 : left >= 32 ? 32 : 16;
    int kind = s->ranges && least <= RUN_VECTOR_MOST && w > least && left >= w ? vector_level()
                                                                              : LEVEL_SCALAR;
    if (kind != LEVEL_SCALAR)
        return vector_runs(kind, s, p, i, n, least, w, end);
    for (;;) {
        while (i < n && !s->in[p[i]])
            i++;
        if (i == n)
            return n;
        size_t j = i + 1;
        while (j < n && s->in[p[j]])
            j++;
        if (j - i >= least) {
            *end = j;
            return i;
        }
        i = j;
    }
}

// ---- a byte after another

static int pair_at(const pair_scan *s, const unsigned char *p, size_t i)
{
    return s->next.in[p[i]] && s->before.in[p[i - 1]] != s->outside;
}

static size_t scalar_pair(const pair_scan *s, const unsigned char *p, size_t i, size_t n)
{
    while (i < n && !pair_at(s, p, i))
        i++;
    return i;
}

// The places at `at` and after where a pair begins, as a mask.
__attribute__((target("avx2"))) static unsigned avx2_pair_mask(const pair_scan *s,
                                                               const unsigned char *at)
{
    unsigned next = avx2_in_mask(&s->next, at);
    unsigned before = avx2_in_mask(&s->before, at - 1);
    return next & (s->outside ? ~before : before);
}

__attribute__((target("sse2"))) static unsigned sse2_pair_mask(const pair_scan *s,
                                                              const unsigned char *at)
{
    unsigned next = sse2_in_mask(&s->next, at);
    unsigned before = sse2_in_mask(&s->before, at - 1);
    return next & (s->outside ? ~before : before) & 0xFFFF;
}

__attribute__((target("sse2"))) static size_t sse2_pair(const pair_scan *s, const unsigned char *p,
                                                       size_t i, size_t n)
{
    if (n < 17)
        return scalar_pair(s, p, i, n);
    size_t from = i;
    for (; i + 16 <= n; i += 16) {
        unsigned mask = sse2_pair_mask(s, p + i);
        if (mask)
            return i + (size_t)__builtin_ctz(mask);
    }
    size_t last = n - 16;
    unsigned mask = i < n ? sse2_pair_mask(s, p + last) & ~seen_before(last, i > from ? i : from)
                          : 0;
    return mask ? last + (size_t)__builtin_ctz(mask) : n;
}

__attribute__((target("avx2"))) static size_t avx2_pair(const pair_scan *s, const unsigned char *p,
                                                        size_t i, size_t n)
{
    if (n < 33)
        return sse2_pair(s, p, i, n);
    for (; i + 32 <= n; i += 32) {
        unsigned mask = avx2_pair_mask(s, p + i);
        if (mask)
            return i + (size_t)__builtin_ctz(mask);
    }
    size_t last = n - 32;
    unsigned mask = i < n ? avx2_pair_mask(s, p + last) & ~seen_before(last, i) : 0;
    return mask ? last + (size_t)__builtin_ctz(mask) : n;
}

size_t pair_scan_first(const pair_scan *s, const char *text, size_t n, size_t from)
{
    const unsigned char *p = (const unsigned char *)text;
    switch (vector_level()) {
    case LEVEL_AVX2: return avx2_pair(s, p, from, n);
    case LEVEL_SSE2: return sse2_pair(s, p, from, n);
    }
    return scalar_pair(s, p, from, n);
}

// ---- a byte between two of a set

static int flank_at(const flank_scan *s, const unsigned char *p, size_t i)
{
    return p[i] == s->mid && s->side.in[p[i - 1]] && s->side.in[p[i + s->gap]];
}

// The places of the block at i that flank.
__attribute__((target("avx2"))) static unsigned avx2_flank_mask(const flank_scan *s,
                                                                const unsigned char *at)
{
    __m256i v = _mm256_loadu_si256((const __m256i *)at);
    unsigned mask = (unsigned)_mm256_movemask_epi8(_mm256_cmpeq_epi8(v, _mm256_set1_epi8((char)s->mid)));
    if (!mask)
        return 0;
    return mask & avx2_in_mask(&s->side, at - 1) & avx2_in_mask(&s->side, at + s->gap);
}

// Blocks while whole ones fit, then one more that ends where the last
// place does (seen places masked off); n when none flanks.
__attribute__((target("avx2"))) static size_t avx2_flank(const flank_scan *s,
                                                         const unsigned char *p, size_t i, size_t n)
{
    if (i + s->gap + 32 > n)
        return i;   // too short: one by one
    size_t limit = n - s->gap;   // places below it can flank
    for (; i + 32 <= limit; i += 32) {
        unsigned mask = avx2_flank_mask(s, p + i);
        if (mask)
            return i + (size_t)__builtin_ctz(mask);
    }
    if (i == limit)
        return n;
    size_t last = limit - 32;
    unsigned mask = avx2_flank_mask(s, p + last) & ~seen_before(last, i);
    return mask ? last + (size_t)__builtin_ctz(mask) : n;
}

__attribute__((target("sse2"))) static size_t sse2_flank(const flank_scan *s,
                                                        const unsigned char *p, size_t i, size_t n)
{
    __m128i mid = _mm_set1_epi8((char)s->mid);
    for (; i + s->gap + 16 <= n; i += 16) {
        __m128i v = _mm_loadu_si128((const __m128i *)(p + i));
        unsigned mask = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, mid));
        if (!mask)
            continue;
        mask &= sse2_in_mask(&s->side, p + i - 1) & sse2_in_mask(&s->side, p + i + s->gap);
        if (mask)
            return i + (size_t)__builtin_ctz(mask);
    }
    return i;
}

size_t flank_scan_first(const flank_scan *s, const char *text, size_t n, size_t from)
{
    const unsigned char *p = (const unsigned char *)text;
    size_t i = from ? from : 1;
    if (s->side.ranges) {
        // The vectors stop where a block would read past the end; the
        // bytes after go one by one.
        switch (vector_level()) {
        case LEVEL_AVX2: i = avx2_flank(s, p, i, n); break;
        case LEVEL_SSE2: i = sse2_flank(s, p, i, n); break;
        }
        if (i == n)
            return n;
    }
    for (; i + s->gap < n; i++)
        if (flank_at(s, p, i))
            return i;
    return n;
}

// ---- literals

// How seldom a byte is seen in text, roughly: spaces and small letters
// most often (in the order of English), then digits, capitals,
// punctuation, the rest.
static int rarity(unsigned char c)
{
    static const char letters[] = " etaoinshrdlcumwfgypbvkjxqz";
    const char *at = c ? strchr(letters, c) : 0;
    if (at)
        return (int)(at - letters);
    if (c >= '0' && c <= '9')
        return 30;
    if (c >= 'A' && c <= 'Z')
        return 31;
    if (c && strchr(".,:;/-_=()[]\"'", c))
        return 32;
    return c < 0x80 && c >= 0x20 ? 33 : 34;
}

// The place in l of its rarest byte.
static size_t rarest_place(const literal *l)
{
    size_t at = 0;
    for (size_t i = 1; i < l->len; i++)
        if (rarity((unsigned char)l->text[i]) > rarity((unsigned char)l->text[at]))
            at = i;
    return at;
}

// The place of the rarer neighbour of place `at` in l, or `at` itself in a
// literal of one byte. Two bytes side by side are seldom found together
// by chance, where two bytes apart may stand in a frequent phrase.
static size_t neighbour_place(const literal *l, size_t at)
{
    if (l->len == 1)
        return at;
    if (at == 0)
        return 1;
    if (at + 1 == l->len)
        return at - 1;
    return rarity((unsigned char)l->text[at - 1]) > rarity((unsigned char)l->text[at + 1]) ? at - 1
                                                                                           : at + 1;
}

void literal_scan_make(literal_scan *s, const literal_set *set)
{
    s->set = set;
    s->longest = 0;
    for (int i = 0; i < set->count; i++) {
        const literal *l = &set->item[i];
        s->at1[i] = (unsigned char)rarest_place(l);
        s->at2[i] = (unsigned char)neighbour_place(l, s->at1[i]);
        if (l->len > s->longest)
            s->longest = l->len;
    }
}

// Whether literal i begins at p[j], in p[0..n).
static int literal_at(const literal_scan *s, int i, const unsigned char *p, size_t j, size_t n)
{
    const literal *l = &s->set->item[i];
    if (j + l->len > n || p[j + s->at1[i]] != (unsigned char)l->text[s->at1[i]])
        return 0;
    for (size_t k = 0; k < l->len; k++)   // short: no call to memcmp
        if (p[j + k] != (unsigned char)l->text[k])
            return 0;
    return 1;
}

// From place j on, one place after another.
static const char *scalar_literals(const literal_scan *s, const unsigned char *p, size_t j,
                                   size_t n)
{
    for (; j < n; j++)
        for (int i = 0; i < s->set->count; i++)
            if (literal_at(s, i, p, j, n))
                return (const char *)p + j;
    return 0;
}

// One literal alone: its rarest byte found by the C library, then compared.
static const char *memchr_literal(const literal_scan *s, const unsigned char *p, size_t n)
{
    const literal *l = &s->set->item[0];
    size_t rare = s->at1[0];
    if (n < l->len)
        return 0;
    const unsigned char *at = p + rare;
    const unsigned char *last = p + n - l->len + rare;   // the rare byte of the last place
    while (at <= last) {
        at = (const unsigned char *)memchr(at, l->text[rare], (size_t)(last - at) + 1);
        if (!at)
            return 0;
        if (memcmp(at - rare, l->text, l->len) == 0)
            return (const char *)at - rare;
        at++;
    }
    return 0;
}

// The first place in the block at j, past those in `skip`, where a literal
// begins, or n.
__attribute__((target("avx2"))) static size_t avx2_literal_block(const literal_scan *s,
                                                                 const unsigned char *p,
                                                                 size_t j, size_t n,
                                                                 unsigned skip)
{
    int count = s->set->count;
    unsigned masks[LITERAL_SET_MAX];
    unsigned any = 0;
    for (int i = 0; i < count; i++) {
        const literal *l = &s->set->item[i];
        __m256i x = _mm256_loadu_si256((const __m256i *)(p + j + s->at1[i]));
        __m256i y = _mm256_loadu_si256((const __m256i *)(p + j + s->at2[i]));
        __m256i both = _mm256_and_si256(_mm256_cmpeq_epi8(x, _mm256_set1_epi8(l->text[s->at1[i]])),
                                        _mm256_cmpeq_epi8(y, _mm256_set1_epi8(l->text[s->at2[i]])));
        masks[i] = (unsigned)_mm256_movemask_epi8(both) & ~skip;
        any |= masks[i];
    }
    for (; any; any &= any - 1) {
        unsigned bit = any & (0u - any);
        size_t at = j + (size_t)__builtin_ctz(any);
        for (int i = 0; i < count; i++)
            if ((masks[i] & bit) && literal_at(s, i, p, at, n))
                return at;
    }
    return n;
}

__attribute__((target("sse2"))) static size_t sse2_literal_block(const literal_scan *s,
                                                                const unsigned char *p, size_t j,
                                                                size_t n, unsigned skip)
{
    int count = s->set->count;
    unsigned masks[LITERAL_SET_MAX];
    unsigned any = 0;
    for (int i = 0; i < count; i++) {
        const literal *l = &s->set->item[i];
        __m128i x = _mm_loadu_si128((const __m128i *)(p + j + s->at1[i]));
        __m128i y = _mm_loadu_si128((const __m128i *)(p + j + s->at2[i]));
        __m128i both = _mm_and_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8(l->text[s->at1[i]])),
                                     _mm_cmpeq_epi8(y, _mm_set1_epi8(l->text[s->at2[i]])));
        masks[i] = (unsigned)_mm_movemask_epi8(both) & ~skip;
        any |= masks[i];
    }
    for (; any; any &= any - 1) {
        unsigned bit = any & (0u - any);
        size_t at = j + (size_t)__builtin_ctz(any);
        for (int i = 0; i < count; i++)
            if ((masks[i] & bit) && literal_at(s, i, p, at, n))
                return at;
    }
    return n;
}

// Blocks of 16 places; every load of a block lies inside p[0..n).
__attribute__((target("sse2"))) static const char *sse2_literals(const literal_scan *s,
                                                                const unsigned char *p, size_t n)
{
    if (n + 1 < 16 + s->longest)
        return scalar_literals(s, p, 0, n);
    size_t limit = n + 1 - s->longest;   // blocks end at or before it
    size_t j = 0;
    for (; j + 16 <= limit; j += 16) {
        size_t at = sse2_literal_block(s, p, j, n, 0);
        if (at < n)
            return (const char *)p + at;
    }
    size_t at = j < limit ? sse2_literal_block(s, p, limit - 16, n, seen_before(limit - 16, j)) : n;
    // The last places, where only the shorter literals fit.
    return at < n ? (const char *)p + at : scalar_literals(s, p, limit, n);
}

__attribute__((target("avx2"))) static const char *avx2_literals(const literal_scan *s,
                                                                 const unsigned char *p, size_t n)
{
    if (n + 1 < 32 + s->longest)
        return sse2_literals(s, p, n);
    size_t limit = n + 1 - s->longest;
    size_t j = 0;
    for (; j + 32 <= limit; j += 32) {
        size_t at = avx2_literal_block(s, p, j, n, 0);
        if (at < n)
            return (const char *)p + at;
    }
    size_t at = j < limit ? avx2_literal_block(s, p, limit - 32, n, seen_before(limit - 32, j)) : n;
    // The last places, where only the shorter literals fit.
    return at < n ? (const char *)p + at : scalar_literals(s, p, limit, n);
}

const char *literal_scan_first(const literal_scan *s, const char *text, size_t n)
{
    const unsigned char *p = (const unsigned char *)text;
    switch (vector_level()) {
    case LEVEL_AVX2: return avx2_literals(s, p, n);
    case LEVEL_SSE2: return sse2_literals(s, p, n);
    }
    if (s->set->count == 1)
        return memchr_literal(s, p, n);
    return scalar_literals(s, p, 0, n);
}

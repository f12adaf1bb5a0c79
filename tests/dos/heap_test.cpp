// The DOS runtime's near heap (platform/dos/heap.c), built for the host
// over an arena of its own: blocks never overlap, memory comes back when
// freed, failures give null and keep what was there, and damage stops
// the program. A second arena added above a gap serves what the first
// cannot hold.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>
#include <vector>

#define ARENA 40000

extern "C" {
void *dos_malloc(size_t n);
void dos_free(void *p);
void *dos_realloc(void *p, size_t n);
void *dos_calloc(size_t count, size_t size);
void dos_heap_extend(void *from, void *to);

// The first arena, a gap (where the stack lies on DOS), and room for an
// arena added later.
#define GAP 3000
#define UPPER 30000
alignas(4) char __heap_start[ARENA + GAP + UPPER];

void dos_check_stack(void) {}

void dos_fatal(const char *text)
{
    fprintf(stderr, "%s\n", text);
    _exit(3);
}
}
// The end of the heap is the end of the arena.
__asm__(".globl __heap_end\n\t.set __heap_end, __heap_start + 40000");

namespace {

// The heap keeps its state for the whole process: each test frees all it took.
struct block {
    unsigned char *p;
    size_t n;
    unsigned char fill;
};

bool intact(const block &b)
{
    for (size_t i = 0; i < b.n; i++)
        if (b.p[i] != b.fill)
            return false;
    return true;
}

block take(size_t n, unsigned char fill)
{
    block b = { (unsigned char *)dos_malloc(n), n, fill };
    if (b.p)
        memset(b.p, fill, n);
    return b;
}

// What one block can hold after everything was freed: the whole arena but
// for its header and room for the header of a gap behind it.
size_t largest()
{
    size_t lo = 0, hi = ARENA;
    while (lo < hi) {
        size_t mid = (lo + hi + 1) / 2;
        void *p = dos_malloc(mid);
        if (p) {
            dos_free(p);
            lo = mid;
        } else {
            hi = mid - 1;
        }
    }
    return lo;
}

TEST(DosHeap, FreedBlocksJoinAgain)
{
    size_t whole = largest();
    EXPECT_EQ(whole, ARENA - 16u);
    std::vector<block> all;
    for (unsigned char f = 1;; f++) {
        block b = take(100 + f % 7 * 50, f);
        if (!b.p)
            break;
        all.push_back(b);
    }
    EXPECT_GT(all.size(), 100u);
    for (const block &b : all)
        EXPECT_TRUE(intact(b));
    // Every other block first, so that joining has to look both ways.
    for (size_t i = 0; i < all.size(); i += 2)
        dos_free(all[i].p);
    for (size_t i = 1; i < all.size(); i += 2)
        dos_free(all[i].p);
    EXPECT_EQ(largest(), whole);
}

TEST(DosHeap, ReallocGrowsInPlaceWhenTheNextBlockIsFree)
{
    block a = take(200, 0xa1);
    block b = take(300, 0xb2);
    block c = take(100, 0xc3);
    dos_free(b.p);
    unsigned char *grown = (unsigned char *)dos_realloc(a.p, 450);
    EXPECT_EQ(grown, a.p);
    a.n = 200;
    EXPECT_TRUE(intact(a));
    EXPECT_TRUE(intact(c));
    dos_free(grown);
    dos_free(c.p);
}

TEST(DosHeap, ReallocMovesAndKeepsTheBytes)
{
    block a = take(200, 0xa1);
    block fence = take(10, 0xf0);
    unsigned char *moved = (unsigned char *)dos_realloc(a.p, 5000);
    ASSERT_NE(moved, nullptr);
    EXPECT_NE(moved, a.p);
    a.p = moved;
    EXPECT_TRUE(intact(a));
    EXPECT_TRUE(intact(fence));
    dos_free(moved);
    dos_free(fence.p);
}

TEST(DosHeap, FailedReallocKeepsTheOldBlock)
{
    block a = take(1000, 0x5a);
    block fence = take(10, 0xf0);
    EXPECT_EQ(dos_realloc(a.p, ARENA), nullptr);
    EXPECT_TRUE(intact(a));
    EXPECT_TRUE(intact(fence));
    // The old block still works as one.
    unsigned char *shrunk = (unsigned char *)dos_realloc(a.p, 10);
    EXPECT_EQ(shrunk, a.p);
    dos_free(shrunk);
    dos_free(fence.p);
}

TEST(DosHeap, RequestsBeyondTheHeapFail)
{
    EXPECT_EQ(dos_malloc(0x10000), nullptr);
    EXPECT_EQ(dos_malloc((size_t)-1), nullptr);
    EXPECT_EQ(dos_calloc((size_t)1 << 20, (size_t)1 << 20), nullptr);
    void *p = dos_calloc(100, 3);
    ASSERT_NE(p, nullptr);
    for (int i = 0; i < 300; i++)
        EXPECT_EQ(((unsigned char *)p)[i], 0);
    dos_free(p);
}

// A long run of mixed calls against the bytes each block must still hold.
TEST(DosHeap, MixedCallsNeverOverlap)
{
    size_t whole = largest();
    block slot[48] = {};
    unsigned seed = 12345;
    auto next = [&seed]() { seed = seed * 1103515245u + 12345u; return seed >> 8; };
    for (int round = 0; round < 200000; round++) {
        block &b = slot[next() % 48];
        if (b.p) {
            ASSERT_TRUE(intact(b)) << "round " << round;
        }
        size_t n = next() % (next() % 8 ? 300 : 6000);
        unsigned char fill = (unsigned char)next();
        switch (next() % 3) {
        case 0:
            dos_free(b.p);
            b = block();
            break;
        case 1:
            dos_free(b.p);
            b = take(n, fill);
            break;
        default:
            if (unsigned char *q = (unsigned char *)dos_realloc(b.p, n)) {
                b = { q, n, fill };
                memset(q, fill, n);
            }
        }
    }
    for (block &b : slot)
        dos_free(b.p);
    EXPECT_EQ(largest(), whole);
}

// Run alone (ctest runs each test in a process of its own): the arena added
// stays for the rest of the process.
TEST(DosHeap, AddedArenaServesWhatTheFirstCannot)
{
    char *upper = __heap_start + ARENA + GAP;
    dos_heap_extend(upper, upper + UPPER);
    std::vector<block> all;
    size_t in_upper = 0;
    for (unsigned char f = 1;; f++) {
        block b = take(5000, f);
        if (!b.p)
            break;
        char *p = (char *)b.p;
        bool low = p >= __heap_start && p + 5000 <= __heap_start + ARENA - 8;
        bool high = p >= upper && p + 5000 <= upper + UPPER;
        EXPECT_TRUE(low || high) << "block at offset " << p - __heap_start;
        in_upper += high;
        all.push_back(b);
    }
    EXPECT_EQ(all.size(), 7u + 5u);
    EXPECT_EQ(in_upper, 5u);
    for (const block &b : all) {
        EXPECT_TRUE(intact(b));
        dos_free(b.p);
    }
    // No block spans the gap; each arena holds one block of its whole size.
    EXPECT_EQ(dos_malloc(ARENA + 100), nullptr);
    void *low = dos_malloc(ARENA - 16);
    void *high = dos_malloc(UPPER - 16);
    EXPECT_EQ((char *)low, __heap_start + 8);
    EXPECT_EQ((char *)high, upper + 8);
    dos_free(low);
    dos_free(high);
}

TEST(DosHeapDeath, DamageStopsTheProgram)
{
    EXPECT_EXIT(
        {
            void *p = dos_malloc(16);
            dos_free(p);
            dos_free(p);
        },
        testing::ExitedWithCode(3), "heap damaged");
    EXPECT_EXIT(
        {
            unsigned char *p = (unsigned char *)dos_malloc(16);
            dos_malloc(16);
            memset(p, 0x77, 24);   // runs over the next block's header
            dos_malloc(40000);
        },
        testing::ExitedWithCode(3), "heap damaged");
}

} // namespace

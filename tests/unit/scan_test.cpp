#include <gtest/gtest.h>

#include <random>
#include <string>

#include "scan.h"

static const int kinds[] = { SCAN_SCALAR, SCAN_SSE2, SCAN_AVX2 };

// The scan for the literal's byte between two of the class finds the
// first place at every level, near the ends of the text too, where the
// vector scans overlap their last block.
TEST(Scan, FlankScanFindsTheFirstPlace)
{
    flank_scan s;
    unsigned char lower[256] = { 0 };
    for (int c = 'a'; c <= 'z'; c++)
        lower[c] = 1;
    byte_scan_make(&s.side, lower);
    s.mid = ' ';
    for (size_t gap = 1; gap <= 3; gap++) {
        s.gap = gap;
        for (int kind : kinds) {
            scan_use(kind);
            for (size_t n = 1; n <= 80; n++) {
                for (size_t at = 1; at + gap < n; at++) {
                    std::string text(n, 'X');
                    text[0] = ' ';   // never a place: nothing before it
                    text[at - 1] = 'q';
                    text[at] = ' ';
                    text[at + gap] = 'r';
                    EXPECT_EQ(flank_scan_first(&s, text.data(), n, 1), at) << kind << " " << n << " " << at;
                    EXPECT_EQ(flank_scan_first(&s, text.data(), n, at + 1), n) << kind << " " << n << " " << at;
                    text[at + gap] = 'R';   // not of the class
                    EXPECT_EQ(flank_scan_first(&s, text.data(), n, 1), n) << kind << " " << n << " " << at;
                }
            }
        }
    }
    scan_use(SCAN_AVX2);
}

// The first run of at least `least` bytes of the set, one byte at a time.
static size_t naive_run(const unsigned char *in, const std::string &t, size_t from, size_t least,
                        size_t *end)
{
    for (size_t i = from; i < t.size(); i++) {
        size_t j = i;
        while (j < t.size() && in[(unsigned char)t[j]])
            j++;
        if (j - i >= least) {
            *end = j;
            return i;
        }
    }
    return t.size();
}

// Runs across the vector windows' edges, of every length up to past the
// longest the vectors look for, from places inside runs too.
TEST(Scan, RunScanFindsTheFirstLongRun)
{
    unsigned char digit[256] = { 0 };
    for (int c = '0'; c <= '9'; c++)
        digit[c] = 1;
    byte_scan s;
    byte_scan_make(&s, digit);
    std::mt19937 g(7);
    for (int kind : kinds) {
        scan_use(kind);
        for (int round = 0; round < 4000; round++) {
            size_t n = g() % 200;
            // Long runs where digits are likely, short ones where not.
            unsigned dense = g() % 100;
            std::string t(n, 'x');
            for (auto &c : t)
                c = g() % 100 < dense ? (char)('0' + g() % 10) : (char)('a' + g() % 3);
            size_t least = 1 + g() % 40;
            size_t from = n ? g() % (n + 1) : 0;
            size_t want_end = 0, end = 0;
            size_t want = naive_run(digit, t, from, least, &want_end);
            size_t got = run_scan_first(&s, t.data(), n, from, least, &end);
            ASSERT_EQ(got, want) << kind << " " << t << " from " << from << " least " << least;
            if (want < n) {
                ASSERT_EQ(end, want_end) << kind << " " << t << " from " << from << " least " << least;
            }
        }
    }
    scan_use(SCAN_AVX2);
}

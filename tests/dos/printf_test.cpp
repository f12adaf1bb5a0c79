// The DOS runtime's formatted output (platform/dos/printf.c), built for the
// host and compared with the host C library's on the same formats. Values
// stay within 32 bits, the widths of int and long in the DOS build.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

extern "C" int dos_vsnprintf(char *s, size_t n, const char *fmt, va_list ap);

namespace {

std::string dos_format(size_t room, const char *fmt, ...)
{
    char buf[256];
    memset(buf, 'X', sizeof buf - 1);   // the NUL must come from the format
    buf[sizeof buf - 1] = '\0';
    va_list ap;
    va_start(ap, fmt);
    int n = dos_vsnprintf(buf, room, fmt, ap);
    va_end(ap);
    return std::to_string(n) + ":" + std::string(buf);
}

std::string host_format(size_t room, const char *fmt, ...)
{
    char buf[256];
    va_list ap;
    va_start(ap, fmt);
    int n = vsnprintf(buf, room, fmt, ap);
    va_end(ap);
    return std::to_string(n) + ":" + std::string(buf);
}

// Formats into a buffer of no bytes, which must stay untouched.
int into_nothing(const char *fmt, ...)
{
    char keep[4] = "abc";
    va_list ap;
    va_start(ap, fmt);
    int n = dos_vsnprintf(keep, 0, fmt, ap);
    va_end(ap);
    EXPECT_STREQ(keep, "abc");
    return n;
}

#define SAME(...) EXPECT_EQ(dos_format(256, __VA_ARGS__), host_format(256, __VA_ARGS__))

TEST(DosPrintf, Strings)
{
    SAME("plain text");
    SAME("regular string error: %s", "Unmatched ( or \\(");
    SAME("[%s|%8s|%-8s|%.2s|%-6.3s]", "", "right", "left", "cut", "abcdef");
    SAME("%c%c%c:%5c|%-3c|", 'a', ':', '\\', 'x', 'y');
    SAME("%%|%5%|");
}

TEST(DosPrintf, Integers)
{
    SAME("%d %d %d %i", 0, 7, -7, 2147483647);
    SAME("%d", (int)-2147483647 - 1);
    SAME("%u %u %x %X %o", 0u, 4294967295u, 0xbeefu, 0xbeefu, 8u);
    SAME("%ld %lu %lx", -123456L, 123456UL, 0x7fffffffL);
    SAME("[%5d|%-5d|%05d|%+d|% d|%+d]", 42, 42, -42, 42, 42, 0);
    SAME("[%.3d|%.0d|%5.3d|%-8.4x|%08.3d]", 7, 0, -7, 0xab, 5);
    SAME("[%#x|%#X|%#o|%#o|%#x]", 255u, 255u, 8u, 0u, 0u);
    SAME("[%hd|%hu|%hhd|%hhu]", 70000, 70000, 300, 300);
    SAME("[%*d|%-*d|%.*d|%*d]", 6, 1, 6, 2, 3, 3, -4, 5);
    SAME("%zu %zx", (size_t)12345, (size_t)0xffff);
}

TEST(DosPrintf, TruncationCountsEverything)
{
    EXPECT_EQ(dos_format(5, "%s-%d", "abcdef", 12), host_format(5, "%s-%d", "abcdef", 12));
    EXPECT_EQ(dos_format(1, "xyz"), host_format(1, "xyz"));
    EXPECT_EQ(into_nothing("zzz%d", 42), 5);
}

} // namespace

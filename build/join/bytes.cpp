/*
 * Bounds tests, little-endian access and whole-file I/O on a byte vector; the 32-bit accessors are
 * built from two 16-bit ones, low half first.
 */
#include "bytes.h"

#include <stdio.h>

bool has_range(const bytes &b, uint64_t at, uint64_t len)
{
    // The first test keeps the subtraction from wrapping: in 10 bytes, at 8 and len 3 compare 3
    // with 2 and fail.
    return at <= b.size() && len <= b.size() - at;
}

uint16_t get16(const bytes &b, size_t at)
{
    return (uint16_t)(b[at] | b[at + 1] << 8);
}

uint32_t get32(const bytes &b, size_t at)
{
    return (uint32_t)get16(b, at) | (uint32_t)get16(b, at + 2) << 16;
}

void put16(bytes &b, size_t at, uint16_t v)
{
    b[at] = (unsigned char)v;
    b[at + 1] = (unsigned char)(v >> 8);
}

void put32(bytes &b, size_t at, uint32_t v)
{
    put16(b, at, (uint16_t)v);
    put16(b, at + 2, (uint16_t)(v >> 16));
}

void append_range(bytes &out, const bytes &b, size_t at, size_t n)
{
    out.insert(out.end(), b.begin() + at, b.begin() + at + n);
}

void pad_to(bytes &out, size_t size)
{
    if (out.size() < size)
        out.resize(size, 0);
}

uint64_t align_up(uint64_t v, uint64_t a)
{
    // Division instead of a mask lets a be other than a power of two, but never 0; align_up(0x41,
    // 16) gives 0x50.
    return (v + a - 1) / a * a;
}

bool read_file(const char *path, bytes &b)
{
    FILE *fp = fopen(path, "rb");
    if (!fp)
        return false;
    b.clear();
    unsigned char block[65536];
    size_t n;
    while ((n = fread(block, 1, sizeof block, fp)) > 0)
        b.insert(b.end(), block, block + n);
    bool ok = !ferror(fp);
    fclose(fp);
    return ok;
}

bool write_file(const char *path, const bytes &b)
{
    FILE *fp = fopen(path, "wb");
    if (!fp)
        return false;
    bool ok = fwrite(b.data(), 1, b.size(), fp) == b.size();
    if (fclose(fp) != 0)
        ok = false;
    return ok;
}

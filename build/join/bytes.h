// A whole file in memory and its little-endian fields.
#ifndef JOIN_BYTES_H
#define JOIN_BYTES_H

#include <stddef.h>
#include <stdint.h>

#include <vector>

typedef std::vector<unsigned char> bytes;

// True iff the len bytes at `at` lie inside b; safe against overflow.
bool has_range(const bytes &b, uint64_t at, uint64_t len);

// REQUIRES: has_range(b, at, width) for every reader and writer below.
uint16_t get16(const bytes &b, size_t at);
uint32_t get32(const bytes &b, size_t at);
void put16(bytes &b, size_t at, uint16_t v);
void put32(bytes &b, size_t at, uint32_t v);

// Appends n bytes of b from `at`. REQUIRES: has_range(b, at, n).
void append_range(bytes &out, const bytes &b, size_t at, size_t n);

// Appends zero bytes until out holds `size` bytes (none if it holds more).
void pad_to(bytes &out, size_t size);

uint64_t align_up(uint64_t v, uint64_t a);

// Reads or writes a whole file; false with errno set on failure.
bool read_file(const char *path, bytes &b);
bool write_file(const char *path, const bytes &b);

#endif

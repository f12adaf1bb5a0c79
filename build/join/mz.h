// The MS-DOS executable header: the fields the joining and the check use.
#ifndef JOIN_MZ_H
#define JOIN_MZ_H

#include <stdint.h>

#include "bytes.h"

// Field offsets inside the header.
enum {
    MZ_LAST_PAGE = 0x02,    // bytes used in the last 512-byte page, 0 for all
    MZ_PAGES = 0x04,        // pages holding header and load module
    MZ_RELOC_COUNT = 0x06,
    MZ_HEADER_PARAS = 0x08, // header size in 16-byte paragraphs
    MZ_RELOC_AT = 0x18,
    MZ_CLASSIC_SIZE = 0x1C, // the header without the fields Windows added
    MZ_NEW_HEADER = 0x3C,   // file offset of the PE signature
    MZ_MIN_RELOC_AT = 0x40, // relocation entries start at or after here
};

struct mz_header {
    uint16_t last_page;
    uint16_t pages;
    uint16_t reloc_count;
    uint16_t header_paras;
    uint16_t reloc_at;
};

// One relocation entry: the word at segment:offset of the load module.
struct mz_reloc {
    uint16_t offset;
    uint16_t segment;
};

// Reads the header fields. Returns false unless b starts with "MZ" and
// holds the classic header.
bool read_mz(const bytes &b, mz_header &h);

// File offset where the load module ends, by the page fields.
uint64_t mz_image_end(const mz_header &h);

uint64_t mz_header_size(const mz_header &h);

// Offset of the word an entry addresses, from the start of the load module.
uint64_t mz_reloc_target(const mz_reloc &r);

// Reads the relocation table. REQUIRES: it lies inside b.
void read_mz_relocs(const bytes &b, const mz_header &h, std::vector<mz_reloc> &out);

// Sets the page fields so that the load module ends at `end`.
// REQUIRES: end fits the page count field.
void set_mz_image_end(bytes &b, uint64_t end);

#endif

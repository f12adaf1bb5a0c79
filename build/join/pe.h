// The 32-bit PE image's headers: where each field lies and what it holds.
#ifndef JOIN_PE_H
#define JOIN_PE_H

#include <stdint.h>

#include <string>
#include <vector>

#include "bytes.h"

enum {
    PE_MACHINE_I386 = 0x14C,
    PE_MAGIC_PE32 = 0x10B,
    PE_COFF_SIZE = 20,
    PE_OPTIONAL_MIN = 96,   // the PE32 optional header up to its directories
    PE_SECTION_SIZE = 40,
    PE_SYMBOL_SIZE = 18,
    PE_DEBUG_ENTRY_SIZE = 28,
    PE_DIR_CERTIFICATES = 4, // a file offset, unlike every other directory
    PE_DIR_DEBUG = 6,
    PE_DIR_MAX = 16,
};

// Field offsets: in the COFF header (after the signature), the optional
// header, a section header and a debug directory entry.
enum {
    COFF_MACHINE = 0, COFF_SECTIONS = 2, COFF_SYMBOLS_AT = 8, COFF_SYMBOL_COUNT = 12,
    COFF_OPTIONAL_SIZE = 16,
    OPT_MAGIC = 0, OPT_ENTRY = 16, OPT_SECTION_ALIGN = 32, OPT_FILE_ALIGN = 36,
    OPT_HEADERS_SIZE = 60, OPT_CHECKSUM = 64, OPT_DIR_COUNT = 92, OPT_DIRS = 96,
    SEC_VIRTUAL_SIZE = 8, SEC_VIRTUAL_ADDRESS = 12, SEC_RAW_SIZE = 16, SEC_RAW_AT = 20,
    SEC_RELOCS_AT = 24, SEC_LINES_AT = 28,
    DBG_SIZE = 16, DBG_RAW_RVA = 20, DBG_RAW_AT = 24,
};

struct pe_section {
    std::string name;
    size_t header_at;        // file offset of this section's header
    uint32_t virtual_size;
    uint32_t virtual_address;
    uint32_t raw_size;
    uint32_t raw_at;
    uint32_t relocs_at;
    uint32_t lines_at;
};

struct pe_dir {
    uint32_t rva;            // a file offset for the certificate table
    uint32_t size;
};

struct pe_image {
    size_t sig_at;           // "PE\0\0"
    size_t optional_at;
    uint16_t machine;
    uint32_t symbols_at;     // the COFF symbol table, 0 for none
    uint32_t symbol_count;
    uint16_t optional_size;
    uint16_t magic;
    uint32_t entry;
    uint32_t section_align;
    uint32_t file_align;
    uint32_t headers_size;
    uint32_t checksum;
    uint32_t dir_count;      // directories present, at most PE_DIR_MAX
    pe_dir dirs[PE_DIR_MAX];
    size_t table_at;         // the section table
    size_t table_end;
    std::vector<pe_section> sections;
};

// Reads the headers whose signature is at sig_at. Returns false with the
// reason in `why` when there is no signature or the COFF header, the
// optional header (PE32 only) or the section table runs past the file.
// Says nothing about whether the values make sense.
bool read_pe(const bytes &b, size_t sig_at, pe_image &img, std::string &why);

// File offset of the len bytes at rva, where the headers or one section's
// raw data hold all of them. Returns false where no file bytes back them.
bool pe_rva_to_file(const pe_image &img, uint32_t rva, uint32_t len, uint64_t &at);

// Lowest virtual address of any section; 0 when there is none.
uint32_t pe_first_section_rva(const pe_image &img);

// The image checksum of b, taking the 4 bytes at checksum_at as zero.
uint32_t pe_checksum(const bytes &b, size_t checksum_at);

bool is_power_of_two(uint32_t v);

#endif

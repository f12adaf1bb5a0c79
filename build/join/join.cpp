/*
 * Builds one file that is a DOS program and a Windows image at once: the DOS program in front,
 * then the PE headers, then the body of the image. Both inputs are checked before anything relies
 * on their fields. The DOS part is laid out first, since its size decides where the PE headers go
 * and so how far things move. Headers and body move by different distances, because the header
 * area is padded up to the file alignment. RVAs stay as they are, while file offsets are rewritten
 * in the output; the checksum comes last.
 */
#include "join.h"

#include <vector>

#include "format.h"
#include "mz.h"
#include "pe.h"

// Checks that the DOS program's header agrees with its file and that every
// relocation entry addresses a word of its load module.
static bool check_dos(const bytes &dos, mz_header &h, std::string &why)
{
    if (!read_mz(dos, h)) {
        why = "not an MZ executable";
        return false;
    }
    if (h.last_page >= 512 || h.pages == 0) {
        why = strf("page fields e_cblp=%u e_cp=%u make no load module", h.last_page, h.pages);
        return false;
    }
    uint64_t end = mz_image_end(h);
    if (end > dos.size()) {
        why = strf("truncated: the header gives 0x%llX bytes, the file has 0x%llX",
                   (unsigned long long)end, (unsigned long long)dos.size());
        return false;
    }
    uint64_t header = mz_header_size(h);
    // write_dos_part copies the first 1Ch bytes and subtracts the header size from the end, so
    // both bounds must hold before it runs.
    if (header < MZ_CLASSIC_SIZE || header > end) {
        why = strf("header size 0x%llX (e_cparhdr) is not between 1Ch and the load module's end",
                   (unsigned long long)header);
        return false;
    }
    // The place of an empty table is not tested, since nothing is read from it.
    if (h.reloc_count > 0 &&
        (h.reloc_at < MZ_CLASSIC_SIZE || h.reloc_at + 4ull * h.reloc_count > header)) {
        why = strf("relocation table at 0x%X (%u entries) is not inside the header", h.reloc_at,
                   h.reloc_count);
        return false;
    }
    std::vector<mz_reloc> relocs;
    read_mz_relocs(dos, h, relocs);
    for (size_t i = 0; i < relocs.size(); i++) {
        // The word's second byte must fit too: in a load module of 0x100 bytes, 0xFE is the last
        // target accepted.
        if (mz_reloc_target(relocs[i]) + 2 > end - header) {
            why = strf("relocation %zu (%04X:%04X) addresses a word outside the load module", i,
                       relocs[i].segment, relocs[i].offset);
            return false;
        }
    }
    return true;
}

// Writes the DOS program into out, with its relocation table at 40h or
// later so that the field at 3Ch lies in the header and is free.
static bool write_dos_part(const bytes &dos, const mz_header &h, bytes &out, join_info &info,
                           std::string &why)
{
    uint64_t end = mz_image_end(h);
    uint64_t header = mz_header_size(h);
    // Bytes behind the end that the header gives are not part of the load module. They are left
    // out of the joined file, and their number is reported.
    info.dos_dropped = dos.size() - end;
    // An empty table may claim any place; it is given a sound one.
    info.relocs_moved = h.reloc_at < MZ_MIN_RELOC_AT || header < MZ_MIN_RELOC_AT ||
                        h.reloc_at + 4ull * h.reloc_count > header;
    out.clear();
    if (!info.relocs_moved) {
        append_range(out, dos, 0, end);
        info.dos_size = out.size();
        return true;
    }
    // The load module must start on a paragraph: 3 entries end at 0x4C, so the new header is 0x50
    // bytes long.
    uint64_t new_header = align_up(MZ_MIN_RELOC_AT + 4ull * h.reloc_count, 16);
    uint64_t new_end = new_header + (end - header);
    // The page count in the header is a 16-bit field, which limits the program to 0xFFFF pages of
    // 512 bytes.
    if (new_end > 0xFFFFull * 512) {
        why = "too large to move its relocation table to 40h";
        return false;
    }
    // The order of these appends is the new layout: classic header, zeros up to 40h, table,
    // padding, load module. The entries are copied unchanged because they are relative to the load
    // module, which keeps its contents. Bytes that stood between 1Ch and the old load module,
    // apart from the table, are not carried over.
    append_range(out, dos, 0, MZ_CLASSIC_SIZE);
    pad_to(out, MZ_MIN_RELOC_AT);
    if (h.reloc_count > 0)
        append_range(out, dos, h.reloc_at, 4ull * h.reloc_count);
    pad_to(out, new_header);
    append_range(out, dos, header, end - header);
    // The copied header still describes the old layout, so the table's place, the header size and
    // the page fields are overwritten. A header of 0x50 bytes is stored as 5 paragraphs.
    put16(out, MZ_RELOC_AT, MZ_MIN_RELOC_AT);
    put16(out, MZ_HEADER_PARAS, (uint16_t)(new_header / 16));
    set_mz_image_end(out, new_end);
    info.dos_size = out.size();
    return true;
}

// True iff a file offset of the image's body (behind its headers) is
// inside the file. Offsets the joining moves must all be such.
static bool in_body(const pe_image &img, const bytes &win, uint64_t at, uint64_t len)
{
    // An offset below headers_size would point into the part that moves by the other distance. A
    // len of 0 tests the start alone and accepts the very end of the file.
    return at >= img.headers_size && has_range(win, at, len);
}

// Checks the Windows image's headers and every file offset that the
// joining must move; fills img.
static bool check_win(const bytes &win, pe_image &img, std::string &why)
{
    mz_header h;
    if (!read_mz(win, h) || !has_range(win, MZ_NEW_HEADER, 4)) {
        why = "not an MZ executable";
        return false;
    }
    uint32_t sig_at = get32(win, MZ_NEW_HEADER);
    std::string what;
    if (!read_pe(win, sig_at, img, what)) {
        why = strf("%s at 0x%X (the field at 3Ch)", what.c_str(), sig_at);
        return false;
    }
    if (img.machine != PE_MACHINE_I386) {
        why = strf("machine 0x%X is not i386", img.machine);
        return false;
    }
    if (!is_power_of_two(img.file_align) || img.section_align < img.file_align) {
        why = strf("FileAlignment 0x%X / SectionAlignment 0x%X unusable", img.file_align,
                   img.section_align);
        return false;
    }
    // The old size must be aligned like the new one, so that their difference is a multiple of
    // file_align and raw data stays aligned after the move. It must cover the section table
    // because the headers are copied up to this size.
    if (img.headers_size % img.file_align || img.table_end > img.headers_size ||
        img.headers_size > win.size()) {
        why = strf("SizeOfHeaders 0x%X is not aligned, does not cover the section table or "
                   "runs past the file", img.headers_size);
        return false;
    }
    for (const pe_section &s : img.sections) {
        // A section without data but with a nonzero raw_at is still tested, since move_offsets
        // shifts any raw_at that is not 0.
        if (s.raw_size == 0 && s.raw_at == 0)
            continue;
        if (!in_body(img, win, s.raw_at, s.raw_size)) {
            why = strf("truncated: section %s's raw data 0x%X+0x%X is not inside the file",
                       s.name.c_str(), s.raw_at, s.raw_size);
            return false;
        }
        if (s.raw_size > 0 && s.raw_at % img.file_align) {
            why = strf("section %s's raw data at 0x%X is not aligned to 0x%X", s.name.c_str(),
                       s.raw_at, img.file_align);
            return false;
        }
    }
    for (const pe_section &s : img.sections) {
        // Only the starting offsets are tested here, with a length of 0.
        if ((s.relocs_at && !in_body(img, win, s.relocs_at, 0)) ||
            (s.lines_at && !in_body(img, win, s.lines_at, 0))) {
            why = strf("section %s's relocations or line numbers are not inside the file",
                       s.name.c_str());
            return false;
        }
    }
    if (img.symbols_at &&
        !in_body(img, win, img.symbols_at, (uint64_t)img.symbol_count * PE_SYMBOL_SIZE)) {
        why = strf("symbol table at 0x%X is not inside the file", img.symbols_at);
        return false;
    }
    for (uint32_t i = 0; i < img.dir_count; i++) {
        const pe_dir &d = img.dirs[i];
        if (d.size == 0 || d.rva == 0)
            continue;
        // This entry holds a file offset and is moved later. The others hold RVAs, which keep
        // their values, so one pointing into the headers would no longer find its data once these
        // have moved.
        if (i == PE_DIR_CERTIFICATES) {
            if (!in_body(img, win, d.rva, d.size)) {
                why = "certificate table is not inside the file";
                return false;
            }
        } else if (d.rva < img.headers_size) {
            why = strf("data directory %u lies in the headers, which move", i);
            return false;
        }
    }
    return true;
}

// Moves the file offsets in the debug directory's entries, which lie in
// the body and so move with it.
static bool move_debug_entries(const bytes &win, const pe_image &img, bytes &out,
                               int64_t shift, std::string &why)
{
    const pe_dir &d = img.dirs[PE_DIR_DEBUG];
    // An image may have fewer directories than this index, or an empty debug directory; then there
    // is nothing to move.
    if (img.dir_count <= PE_DIR_DEBUG || d.size == 0)
        return true;
    uint64_t at;
    if (!pe_rva_to_file(img, d.rva, d.size, at) || !in_body(img, win, at, d.size)) {
        why = "debug directory is not backed by section data";
        return false;
    }
    for (uint64_t e = at; e + PE_DEBUG_ENTRY_SIZE <= at + d.size; e += PE_DEBUG_ENTRY_SIZE) {
        // Read from the untouched input at its old place; the new value goes to the same entry in
        // out, which lies shift bytes further on.
        uint32_t raw = get32(win, e + DBG_RAW_AT);
        uint32_t size = get32(win, e + DBG_SIZE);
        if (raw == 0)
            continue;
        if (!in_body(img, win, raw, size)) {
            why = strf("debug data at 0x%X is not inside the file", raw);
            return false;
        }
        // With a shift of 0x1200, a raw offset of 0x800 becomes 0x1A00. The entry's RVA needs no
        // change.
        put32(out, e + shift + DBG_RAW_AT, (uint32_t)(raw + shift));
    }
    return true;
}

// Rewrites, in out, every file offset of the image: fields of the headers
// moved by hshift, offsets into the body by bshift.
static bool move_offsets(const bytes &win, const pe_image &img, bytes &out, int64_t hshift,
                         int64_t bshift, std::string &why)
{
    for (const pe_section &s : img.sections) {
        // The section header itself moved with the headers, by hshift, while the offsets stored in
        // it point into the body and take bshift.
        size_t at = s.header_at + hshift;
        // Here and below, 0 means that there is no such data and must stay 0.
        if (s.raw_at)
            put32(out, at + SEC_RAW_AT, (uint32_t)(s.raw_at + bshift));
        if (s.relocs_at)
            put32(out, at + SEC_RELOCS_AT, (uint32_t)(s.relocs_at + bshift));
        if (s.lines_at)
            put32(out, at + SEC_LINES_AT, (uint32_t)(s.lines_at + bshift));
    }
    // The 4 skips the PE signature in front of the COFF header.
    if (img.symbols_at)
        put32(out, img.sig_at + hshift + 4 + COFF_SYMBOLS_AT, (uint32_t)(img.symbols_at + bshift));
    const pe_dir &cert = img.dirs[PE_DIR_CERTIFICATES];
    // A directory entry is 8 bytes with the address field first, so this writes the certificate
    // table's file offset and leaves its size alone.
    if (img.dir_count > PE_DIR_CERTIFICATES && cert.rva && cert.size)
        put32(out, img.optional_at + hshift + OPT_DIRS + 8 * PE_DIR_CERTIFICATES,
              (uint32_t)(cert.rva + bshift));
    return move_debug_entries(win, img, out, bshift, why);
}

// On failure out may already hold the DOS part or an incomplete join, so a caller must go by the
// return value and not by what out contains.
bool join_images(const bytes &dos, const char *dos_name, const bytes &win, const char *win_name,
                 bytes &out, join_info &info, std::string &why)
{
    info = join_info();
    mz_header h;
    pe_image img;
    std::string what;
    if (!check_dos(dos, h, what) || !write_dos_part(dos, h, out, info, what)) {
        why = strf("%s: DOS program: %s", dos_name, what.c_str());
        return false;
    }
    if (!check_win(win, img, what)) {
        why = strf("%s: Windows image: %s", win_name, what.c_str());
        return false;
    }
    uint64_t pe_at = align_up(out.size(), 8);
    uint64_t header_part = img.headers_size - img.sig_at;
    // For a DOS part of 0x1234 bytes, pe_at is 0x1238. If the signature was at 0x80 and the old
    // headers ended at 0x400, header_part is 0x380, the sum 0x15B8, and a file alignment of 0x200
    // makes it 0x1600. That gives an hshift of 0x11B8 and a bshift of 0x1200.
    uint64_t headers_size = align_up(pe_at + header_part, img.file_align);
    info.header_room = pe_first_section_rva(img);
    // The sections keep their RVAs, so the longer headers must still fit below the first one.
    // Headers of 0x1600 bytes round up to 0x2000 at an alignment of 0x1000, which is too much for
    // a first section at 0x1000.
    if (!img.sections.empty() && align_up(headers_size, img.section_align) > info.header_room) {
        why = strf("%s: Windows image: the DOS program and the PE headers need 0x%llX bytes but "
                   "its first section starts at RVA 0x%X; link it with a larger section "
                   "alignment so that the headers have room",
                   win_name, (unsigned long long)headers_size, info.header_room);
        return false;
    }
    uint64_t body = win.size() - img.headers_size;
    // File offsets in the headers are 32 bits wide; this limit is what lets the shifted values be
    // cast to uint32_t without loss.
    if (headers_size + body > 0xFFFFFFFFull) {
        why = "the joined file would exceed 4 GiB";
        return false;
    }
    int64_t hshift = (int64_t)pe_at - (int64_t)img.sig_at;
    int64_t bshift = (int64_t)headers_size - (int64_t)img.headers_size;
    // Padding before each append makes the signature land exactly at pe_at and the body exactly at
    // headers_size, the places the shifts were computed for.
    pad_to(out, pe_at);
    put32(out, MZ_NEW_HEADER, (uint32_t)pe_at);
    append_range(out, win, img.sig_at, header_part);
    pad_to(out, headers_size);
    append_range(out, win, img.headers_size, body);
    put32(out, img.optional_at + hshift + OPT_HEADERS_SIZE, (uint32_t)headers_size);
    if (!move_offsets(win, img, out, hshift, bshift, what)) {
        why = strf("%s: Windows image: %s", win_name, what.c_str());
        return false;
    }
    size_t checksum_at = img.optional_at + hshift + OPT_CHECKSUM;
    info.checksum_set = img.checksum != 0;
    // Must follow the last change to out, since the sum covers the finished bytes. An image that
    // came without a checksum keeps its 0.
    if (info.checksum_set)
        put32(out, checksum_at, pe_checksum(out, checksum_at));
    info.pe_at = (uint32_t)pe_at;
    info.headers_size = (uint32_t)headers_size;
    info.headers_shift = hshift;
    info.sections_shift = bshift;
    return true;
}

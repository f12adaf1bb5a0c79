/*
 * Walks a joined file from the front and turns what it finds into log lines and a fault count. The
 * DOS header comes first, because the bounds of the load module taken from it are what the
 * relocation entries and the pointer at 3Ch are measured against. That pointer leads to the PE
 * headers, which are parsed once into a pe_image that the later checks share. A stage returns
 * false when the next ones would have nothing sound to work on, and the run then stops; other
 * faults are logged and the checking goes on.
 */
#include "check.h"

#include "format.h"
#include "mz.h"
#include "pe.h"

static void pass(check_log &log, const std::string &what)
{
    log.lines.push_back("ok    " + what);
}

static void fault(check_log &log, const std::string &what)
{
    log.lines.push_back("FAULT " + what);
    // The count is kept apart from the lines, since check_mz_relocs also counts bad entries that
    // get no line of their own.
    log.faults++;
}

// Checks the page fields and the header size. Returns false when the load
// module cannot be located; else sets its start and end.
static bool check_mz_layout(const bytes &b, const mz_header &h, uint64_t &start, uint64_t &end,
                            check_log &log)
{
    // e_cp counts 512-byte pages and e_cblp the bytes used in the last one, so a remainder of 512
    // or more, or no page at all, gives no usable end.
    if (h.last_page >= 512 || h.pages == 0) {
        fault(log, strf("e_cblp=%u e_cp=%u: no load module", h.last_page, h.pages));
        return false;
    }
    end = mz_image_end(h);
    if (end > b.size()) {
        fault(log, strf("e_cblp/e_cp: load module ends at 0x%llX, past the file's end 0x%zX",
                        (unsigned long long)end, b.size()));
        return false;
    }
    pass(log, strf("e_cblp/e_cp: load module ends at 0x%llX, inside the file (0x%zX bytes)",
                   (unsigned long long)end, b.size()));
    start = mz_header_size(h);
    // A header exactly as long as the program passes here. The load module is then empty, and any
    // relocation entry is reported as outside it.
    if (start > end) {
        fault(log, strf("e_cparhdr: header of 0x%llX bytes is longer than the program",
                        (unsigned long long)start));
        return false;
    }
    // A short header is a fault, but start and end are still usable, so the function returns true
    // and the relocation checks follow.
    if (start < MZ_MIN_RELOC_AT)
        fault(log, strf("e_cparhdr: header of 0x%llX bytes does not hold the field at 3Ch",
                        (unsigned long long)start));
    else
        pass(log, strf("e_cparhdr: header of 0x%llX bytes", (unsigned long long)start));
    return true;
}

// Checks where the relocation table lies and what each entry addresses.
static void check_mz_relocs(const bytes &b, const mz_header &h, uint64_t start, uint64_t end,
                            check_log &log)
{
    if (h.reloc_at < MZ_MIN_RELOC_AT)
        fault(log, strf("e_lfarlc: relocation table at 0x%X, below 40h", h.reloc_at));
    else
        pass(log, strf("e_lfarlc: relocation table at 0x%X", h.reloc_at));
    // An entry takes 4 bytes: 3 entries at 40h end at 4Ch, which a header of 50h bytes holds. The
    // header was already found to end inside the file, so returning here also keeps read_mz_relocs
    // from being asked for entries beyond it.
    if (h.reloc_at + 4ull * h.reloc_count > start) {
        fault(log, strf("e_crlc: %u relocation entries at 0x%X run past the header's end 0x%llX",
                        h.reloc_count, h.reloc_at, (unsigned long long)start));
        return;
    }
    pass(log, strf("e_crlc: %u relocation entries inside the header", h.reloc_count));
    std::vector<mz_reloc> relocs;
    read_mz_relocs(b, h, relocs);
    // Cannot wrap, because check_mz_layout refused a start behind the end.
    uint64_t size = end - start;
    int bad = 0;
    for (size_t i = 0; i < relocs.size(); i++) {
        uint64_t at = mz_reloc_target(relocs[i]);
        // An entry names a two-byte word, so in a module of 0x100 bytes a target of 0xFE passes
        // and 0xFF does not.
        if (at + 2 <= size)
            continue;
        // The first eight bad entries get a line and the rest are just counted, so a ruined table
        // does not flood the log. With 11 bad entries there are eight lines, then one saying 3
        // more, and faults grows by 11.
        if (bad++ < 8)
            fault(log, strf("relocation %zu (%04X:%04X) addresses 0x%llX, outside the load "
                            "module of 0x%llX bytes", i, relocs[i].segment, relocs[i].offset,
                            (unsigned long long)at, (unsigned long long)size));
        else
            log.faults++;
    }
    // Pushed directly instead of through fault(), because the entries it sums up were counted in
    // the loop.
    if (bad > 8)
        log.lines.push_back(strf("FAULT ... and %d more relocation entries outside", bad - 8));
    if (bad == 0)
        pass(log, strf("relocations: every entry addresses a word inside the load module "
                       "(0x%llX bytes)", (unsigned long long)size));
}

// Checks the field at 3Ch and reads the PE headers it leads to. Returns
// false when there are none to check.
static bool check_pe_pointer(const bytes &b, uint64_t dos_end, pe_image &img, check_log &log)
{
    if (!has_range(b, MZ_NEW_HEADER, 4)) {
        fault(log, "3Ch: the file is too short to hold the field");
        return false;
    }
    uint32_t at = get32(b, MZ_NEW_HEADER);
    // Logged without returning: the PE headers may still be readable at that place, and their own
    // checks are worth having.
    if (at < dos_end)
        fault(log, strf("3Ch: 0x%X lies inside the DOS program, which ends at 0x%llX", at,
                        (unsigned long long)dos_end));
    std::string why;
    if (!read_pe(b, at, img, why)) {
        fault(log, strf("3Ch: %s at 0x%X", why.c_str(), at));
        return false;
    }
    pass(log, strf("3Ch: \"PE\\0\\0\" at 0x%X", at));
    return true;
}

// Checks the COFF and optional headers' values. Returns false when the
// alignments are unusable for the checks that follow.
static bool check_pe_headers(const bytes &b, const pe_image &img, check_log &log)
{
    if (img.machine != PE_MACHINE_I386)
        fault(log, strf("machine 0x%X, not i386 (14Ch)", img.machine));
    else
        pass(log, "machine i386, optional header PE32 (10Bh)");
    // The checks below divide by file_align and round up to section_align, so the caller must stop
    // when these are unusable.
    if (!is_power_of_two(img.file_align) || img.section_align < img.file_align) {
        fault(log, strf("FileAlignment 0x%X, SectionAlignment 0x%X: unusable", img.file_align,
                        img.section_align));
        return false;
    }
    pass(log, strf("FileAlignment 0x%X, SectionAlignment 0x%X", img.file_align,
                   img.section_align));
    if (img.table_end > img.headers_size)
        fault(log, strf("section table ends at 0x%zX, past SizeOfHeaders 0x%X", img.table_end,
                        img.headers_size));
    else
        pass(log, strf("section table ends at 0x%zX, inside SizeOfHeaders 0x%X", img.table_end,
                       img.headers_size));
    if (img.headers_size % img.file_align || img.headers_size > b.size())
        fault(log, strf("SizeOfHeaders 0x%X is not aligned to FileAlignment or runs past the "
                        "file", img.headers_size));
    else
        pass(log, strf("SizeOfHeaders 0x%X aligned", img.headers_size));
    uint32_t first = pe_first_section_rva(img);
    // The headers are mapped in whole units of section_align. With 0x1000, headers of 0x400 bytes
    // take up 0x1000 and a first section at 0x1000 is fine, while headers of 0x1200 bytes reach
    // 0x2000 and overlap it.
    if (!img.sections.empty() && align_up(img.headers_size, img.section_align) > first)
        fault(log, strf("headers of 0x%X bytes overlap the first section at RVA 0x%X in memory",
                        img.headers_size, first));
    else
        pass(log, strf("headers end below the first section at RVA 0x%X", first));
    return true;
}

// Checks that each section's raw data lies in the file behind the headers,
// aligned, and that the sections follow each other in memory.
static void check_sections(const bytes &b, const pe_image &img, check_log &log)
{
    // Lowest RVA the next section may have. It is 64 bits wide so that a section near the top of
    // the address space cannot wrap it, and it expects the table in ascending order of address.
    uint64_t next_va = 0;
    for (size_t i = 0; i < img.sections.size(); i++) {
        const pe_section &s = img.sections[i];
        const char *name = s.name.c_str();
        if (s.virtual_address < next_va)
            fault(log, strf("section %s at RVA 0x%X overlaps the one before it", name,
                            s.virtual_address));
        // A virtual size of 0 falls back to the raw size. A section at RVA 0x1000 spanning 0x1234
        // bytes, with an alignment of 0x1000, puts next_va at 0x3000.
        uint32_t span = s.virtual_size ? s.virtual_size : s.raw_size;
        next_va = s.virtual_address + align_up(span, img.section_align);
        if (s.raw_size == 0) {
            pass(log, strf("section %s: no raw data", name));
            continue;
        }
        // The tests form one chain, so a section with raw data gets a single line for it, naming
        // the first fault met.
        if (!has_range(b, s.raw_at, s.raw_size))
            fault(log, strf("section %s: raw data 0x%X+0x%X runs past the file's end 0x%zX",
                            name, s.raw_at, s.raw_size, b.size()));
        else if (s.raw_at % img.file_align)
            fault(log, strf("section %s: raw data at 0x%X is not aligned to 0x%X", name,
                            s.raw_at, img.file_align));
        else if (s.raw_at < img.headers_size)
            fault(log, strf("section %s: raw data at 0x%X lies in the headers", name, s.raw_at));
        else
            pass(log, strf("section %s: raw data 0x%X+0x%X aligned, inside the file", name,
                           s.raw_at, s.raw_size));
    }
}

static void check_entry(const pe_image &img, check_log &log)
{
    for (const pe_section &s : img.sections) {
        // Takes the larger of the two sizes, unlike check_sections, which prefers the virtual size
        // whenever it is set.
        uint32_t span = s.virtual_size > s.raw_size ? s.virtual_size : s.raw_size;
        // The lower bound is tested first so that the unsigned subtraction cannot wrap; comparing
        // the distance also avoids an overflow in address plus span.
        if (img.entry >= s.virtual_address && img.entry - s.virtual_address < span) {
            pass(log, strf("entry point 0x%X inside section %s", img.entry, s.name.c_str()));
            return;
        }
    }
    fault(log, strf("entry point 0x%X is inside no section", img.entry));
}

// Checks the file offsets besides the sections': the symbol table, the
// certificate table and the debug data, each inside the file.
static void check_file_offsets(const bytes &b, const pe_image &img, check_log &log)
{
    // An offset of 0 means that there is no symbol table.
    if (img.symbols_at) {
        uint64_t len = (uint64_t)img.symbol_count * PE_SYMBOL_SIZE;
        if (img.symbols_at < img.headers_size || !has_range(b, img.symbols_at, len))
            fault(log, strf("symbol table at 0x%X is not inside the file", img.symbols_at));
        else
            pass(log, strf("symbol table at 0x%X inside the file", img.symbols_at));
    }
    // In the PE format this directory's rva field holds a file offset, not an address, so it is
    // tested against the file without a mapping.
    const pe_dir &cert = img.dirs[PE_DIR_CERTIFICATES];
    if (cert.rva && cert.size) {
        if (cert.rva < img.headers_size || !has_range(b, cert.rva, cert.size))
            fault(log, strf("certificate table at 0x%X is not inside the file", cert.rva));
        else
            pass(log, strf("certificate table at 0x%X inside the file", cert.rva));
    }
    const pe_dir &debug = img.dirs[PE_DIR_DEBUG];
    if (debug.size == 0)
        return;
    uint64_t at;
    if (!pe_rva_to_file(img, debug.rva, debug.size, at) || !has_range(b, at, debug.size)) {
        fault(log, strf("debug directory at RVA 0x%X is not in the file", debug.rva));
        return;
    }
    // Walks whole entries; a remainder shorter than one entry is ignored. The range test above
    // covers the get32 reads.
    for (uint64_t e = at; e + PE_DEBUG_ENTRY_SIZE <= at + debug.size; e += PE_DEBUG_ENTRY_SIZE) {
        uint32_t size = get32(b, e + DBG_SIZE);
        uint32_t rva = get32(b, e + DBG_RAW_RVA);
        uint32_t raw = get32(b, e + DBG_RAW_AT);
        uint64_t mapped;
        if (raw == 0)
            continue;
        // Debug data is located twice, by file offset and by RVA, and the two must agree. This
        // finds an offset that was not moved along with its section. An RVA of 0 means the data is
        // not mapped, so just its file range is checked.
        if (!has_range(b, raw, size))
            fault(log, strf("debug data at 0x%X+0x%X runs past the file", raw, size));
        else if (rva && (!pe_rva_to_file(img, rva, size, mapped) || mapped != raw))
            fault(log, strf("debug data at 0x%X is not where its RVA 0x%X lies", raw, rva));
        else
            pass(log, strf("debug data at 0x%X+0x%X", raw, size));
    }
}

// A stored value of 0 counts as not set and passes. Otherwise the sum is computed anew over the
// whole file, with the place of the field handed to pe_checksum.
static void check_checksum(const bytes &b, const pe_image &img, check_log &log)
{
    if (img.checksum == 0) {
        pass(log, "CheckSum 0 (not set)");
        return;
    }
    uint32_t want = pe_checksum(b, img.optional_at + OPT_CHECKSUM);
    if (img.checksum != want)
        fault(log, strf("CheckSum 0x%X, the file sums to 0x%X", img.checksum, want));
    else
        pass(log, strf("CheckSum 0x%X matches", img.checksum));
}

void check_joined(const bytes &b, check_log &log)
{
    // Starts from an empty log, so a caller can use the same check_log for several files.
    log.lines.clear();
    log.faults = 0;
    mz_header h;
    if (!read_mz(b, h)) {
        fault(log, "no MZ header");
        return;
    }
    pass(log, "MZ signature");
    // Set by check_mz_layout when it returns true, and not to be read otherwise.
    uint64_t start, end;
    if (!check_mz_layout(b, h, start, end, log))
        return;
    check_mz_relocs(b, h, start, end, log);
    pe_image img;
    if (!check_pe_pointer(b, end, img, log))
        return;
    if (!check_pe_headers(b, img, log))
        return;
    check_sections(b, img, log);
    check_entry(img, log);
    check_file_offsets(b, img, log);
    check_checksum(b, img, log);
}

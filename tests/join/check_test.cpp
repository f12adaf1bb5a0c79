// The check finds each kind of fault in an otherwise sound joined file.
#include <string>

#include <gtest/gtest.h>

#include "check.h"
#include "fixtures.h"
#include "mz.h"
#include "pe.h"

namespace {

// Breaks a sound joined file in one way at a time and expects check_joined to report that very
// break. The table pairs each enumerator with text its fault must contain, corrupt makes the
// change, and has_fault looks for the text in the log. The unbroken file has to pass first, so
// that a later fault can be laid to the change. Other tests give the check inputs that are no
// executables, and run the command-line checker for its exit codes.
enum corruption {
    PE_POINTER_INTO_DOS,
    PE_POINTER_PAST_END,
    PE_POINTER_OFF,
    RELOC_OUTSIDE,
    RELOC_STRADDLES_END,
    RELOC_TABLE_LOW,
    RELOC_TABLE_PAST_HEADER,
    PAGES_PAST_END,
    HEADER_TOO_SMALL,
    SECTION_TRUNCATED,
    RAW_MISALIGNED,
    RAW_NOT_MOVED,
    HEADERS_MISALIGNED,
    TABLE_PAST_HEADERS,
    ENTRY_OUTSIDE,
    MACHINE_X64,
    MAGIC_PE32_PLUS,
    STALE_CHECKSUM,
    DEBUG_NOT_MOVED,
    SYMBOLS_PAST_END,
};

struct corruption_case {
    corruption what;
    const char *name;
    const char *fault;   // found in one of the check's fault lines
};

const corruption_case corruption_cases[] = {
    {PE_POINTER_INTO_DOS, "3Ch into the DOS program", "lies inside the DOS program"},
    {PE_POINTER_PAST_END, "3Ch past the end", "3Ch: no PE signature"},
    {PE_POINTER_OFF, "3Ch off by 8", "3Ch: no PE signature"},
    {RELOC_OUTSIDE, "relocation segment too far", "relocation 1 ("},
    {RELOC_STRADDLES_END, "relocated word straddles the end", "relocation 0 ("},
    {RELOC_TABLE_LOW, "relocation table below 40h", "below 40h"},
    {RELOC_TABLE_PAST_HEADER, "relocation count too large", "run past the header"},
    {PAGES_PAST_END, "page count past the file", "load module ends"},
    {HEADER_TOO_SMALL, "header of 20h bytes", "does not hold the field at 3Ch"},
    {SECTION_TRUNCATED, "truncated section", "runs past the file's end"},
    {RAW_MISALIGNED, "misaligned raw data", "is not aligned to"},
    {RAW_NOT_MOVED, "raw data offset not moved", "lies in the headers"},
    {HEADERS_MISALIGNED, "SizeOfHeaders misaligned", "SizeOfHeaders"},
    {TABLE_PAST_HEADERS, "section table past SizeOfHeaders", "past SizeOfHeaders"},
    {ENTRY_OUTSIDE, "entry point in the headers", "entry point"},
    {MACHINE_X64, "machine AMD64", "not i386"},
    {MAGIC_PE32_PLUS, "PE32+ optional header", "not PE32"},
    {STALE_CHECKSUM, "CheckSum not redone", "CheckSum"},
    {DEBUG_NOT_MOVED, "debug data offset not moved", "debug data"},
    {SYMBOLS_PAST_END, "symbol table past the end", "symbol table"},
};

// Parses b from the offset stored at 3Ch. A failed read is reported with EXPECT, since ASSERT
// cannot be used in a function that returns a value; the caller then still gets an image, but must
// not rely on its fields.
pe_image pe_of(const bytes &b)
{
    pe_image img;
    std::string why;
    EXPECT_TRUE(read_pe(b, get32(b, MZ_NEW_HEADER), img, why)) << why;
    return img;
}

// File offset of the first debug directory entry. The directory is given by RVA, and the sections
// of the image passed in turn it into an offset, so this serves the original and the joined file
// alike.
uint32_t debug_entry_at(const pe_image &img)
{
    uint64_t at = 0;
    EXPECT_TRUE(pe_rva_to_file(img, img.dirs[PE_DIR_DEBUG].rva, PE_DEBUG_ENTRY_SIZE, at));
    return (uint32_t)at;
}

// Breaks one thing in b, the joined file of `win`.
void corrupt(bytes &b, const bytes &win, corruption what)
{
    // Every offset into b is taken while it is still sound. A failed ASSERT leaves only this
    // function; the calling test goes on.
    mz_header h;
    ASSERT_TRUE(read_mz(b, h));
    pe_image img = pe_of(b);
    size_t opt = img.optional_at;
    const pe_section &text = img.sections[0];
    switch (what) {
    case PE_POINTER_INTO_DOS:
        put32(b, MZ_NEW_HEADER, 0x40);
        break;
    case PE_POINTER_PAST_END:
        put32(b, MZ_NEW_HEADER, (uint32_t)b.size() + 16);
        break;
    case PE_POINTER_OFF:
        put32(b, MZ_NEW_HEADER, (uint32_t)img.sig_at + 8);
        break;
    case RELOC_OUTSIDE:
        // An entry is an offset word and then a segment word, so this is the segment of entry 1.
        // Its target becomes 1000h * 16 + 1Ah = 1001Ah, far outside the 40h-byte load module.
        put16(b, h.reloc_at + 4 + 2, 0x1000);
        break;
    case RELOC_STRADDLES_END: {
        // With a 40h-byte module the offset becomes 3Fh: the word's low byte is the module's last,
        // its high byte the first one behind it.
        uint64_t module = mz_image_end(h) - mz_header_size(h);
        put16(b, h.reloc_at, (uint16_t)(module - 1));
        put16(b, h.reloc_at + 2, 0);
        break;
    }
    case RELOC_TABLE_LOW:
        put16(b, MZ_RELOC_AT, 0x1C);
        break;
    case RELOC_TABLE_PAST_HEADER:
        put16(b, MZ_RELOC_COUNT, 100);
        break;
    case PAGES_PAST_END:
        put16(b, MZ_PAGES, 0xFFFF);
        break;
    case HEADER_TOO_SMALL:
        // Two paragraphs are 20h bytes, while the field at 3Ch ends at 40h.
        put16(b, MZ_HEADER_PARAS, 2);
        break;
    case SECTION_TRUNCATED: {
        const pe_section &last = img.sections.back();
        ASSERT_GT(last.raw_size, 2u);
        b.resize(last.raw_at + last.raw_size / 2);
        break;
    }
    case RAW_MISALIGNED:
        put32(b, text.header_at + SEC_RAW_AT, text.raw_at + 8);
        break;
    case RAW_NOT_MOVED:
        put32(b, text.header_at + SEC_RAW_AT, pe_of(win).sections[0].raw_at);
        // The old offset gives the expected fault only if the joined file's larger headers now
        // cover it.
        ASSERT_LT(pe_of(win).sections[0].raw_at, img.headers_size);
        break;
    case HEADERS_MISALIGNED:
        put32(b, opt + OPT_HEADERS_SIZE, img.headers_size + 4);
        break;
    case TABLE_PAST_HEADERS:
        // Rounding down keeps SizeOfHeaders aligned, so only its being too small is wrong. With an
        // alignment of 200h, a table ending at 2F8h gives 200h; a table ending exactly at 400h
        // would give 400h, which still covers it.
        ASSERT_GT(img.table_end % img.file_align, 0u);
        put32(b, opt + OPT_HEADERS_SIZE, (uint32_t)(img.table_end / img.file_align * img.file_align));
        break;
    case ENTRY_OUTSIDE:
        put32(b, opt + OPT_ENTRY, 0x10);
        break;
    case MACHINE_X64:
        put16(b, img.sig_at + 4 + COFF_MACHINE, 0x8664);
        break;
    case MAGIC_PE32_PLUS:
        put16(b, opt + OPT_MAGIC, 0x20B);
        break;
    case STALE_CHECKSUM:
        // Flipping bits with a nonzero mask is sure to change the byte, whatever it was, while the
        // stored sum stays as it is.
        b[text.raw_at + 1] ^= 0x55;
        break;
    case DEBUG_NOT_MOVED: {
        pe_image old = pe_of(win);
        put32(b, debug_entry_at(img) + DBG_RAW_AT, get32(win, debug_entry_at(old) + DBG_RAW_AT));
        break;
    }
    case SYMBOLS_PAST_END:
        ASSERT_NE(img.symbols_at, 0u);
        // Four bytes are left before the end of the file, too few for even one 18-byte symbol
        // record.
        put32(b, img.sig_at + 4 + COFF_SYMBOLS_AT, (uint32_t)b.size() - 4);
        break;
    }
}

// The prefix matters: a line that reports something other than a fault may hold the same text.
bool has_fault(const check_log &log, const char *text)
{
    for (const std::string &line : log.lines)
        if (line.compare(0, 5, "FAULT") == 0 && line.find(text) != std::string::npos)
            return true;
    return false;
}

std::string all_lines(const check_log &log)
{
    std::string s;
    for (const std::string &line : log.lines)
        s += line + "\n";
    return s;
}

} // namespace

TEST(check_joined, finds_each_corruption)
{
    bytes win;
    if (!load_windows_image("hello.exe", win))
        GTEST_SKIP() << "hello.exe was not built (no i686-w64-mingw32-gcc)";
    const bytes good = join_or_fail(0x40, 0, "hello.exe");
    check_log log;
    check_joined(good, log);
    ASSERT_EQ(log.faults, 0) << all_lines(log);
    for (const corruption_case &c : corruption_cases) {
        SCOPED_TRACE(c.name);
        bytes bad = good;
        corrupt(bad, win, c.what);
        check_joined(bad, log);
        EXPECT_GT(log.faults, 0);
        // A count above zero would not be enough: the other changes leave CheckSum as it was too,
        // so a fault may come from the sum alone.
        EXPECT_TRUE(has_fault(log, c.fault)) << "want a fault with \"" << c.fault << "\"\n"
                                             << all_lines(log);
    }
}

TEST(check_joined, stops_at_a_file_that_is_no_executable)
{
    // An empty file, one with a wrong second byte, and one with the right signature but no header
    // behind it.
    const bytes cases[] = {bytes(), bytes(10, 'M'), bytes{'M', 'Z'}};
    for (const bytes &b : cases) {
        check_log log;
        check_joined(b, log);
        EXPECT_GT(log.faults, 0) << b.size();
    }
}

// The command exits 0 on a sound file and 1 on a faulty one, saying which.
TEST(trovane_check, exit_code_tells_the_verdict)
{
    bytes win;
    if (!load_windows_image("hello.exe", win))
        GTEST_SKIP() << "hello.exe was not built (no i686-w64-mingw32-gcc)";
    std::string dir = scratch_dir("check");
    bytes good = join_or_fail(0x40, 0, "hello.exe");
    bytes bad = good;
    corrupt(bad, win, RELOC_OUTSIDE);
    write_or_fail(dir + "/good.exe", good);
    write_or_fail(dir + "/bad.exe", bad);
    std::string out;
    EXPECT_EQ(run_command(std::string(TROVANE_CHECK) + " " + dir + "/good.exe", out), 0);
    EXPECT_NE(out.find("every check passed"), std::string::npos) << out;
    EXPECT_EQ(run_command(std::string(TROVANE_CHECK) + " " + dir + "/bad.exe", out), 1);
    EXPECT_NE(out.find("FAULT relocation 1"), std::string::npos) << out;
    // A file that cannot be read has its own code, 2, apart from the 1 of a faulty file.
    EXPECT_EQ(run_command(std::string(TROVANE_CHECK) + " " + dir + "/missing.exe 2>&1", out), 2);
}

// The joiner on real inputs: a DOS program made by fixtures.cpp and small
// Windows images linked by the test build.
#include <string.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check.h"
#include "fixtures.h"
#include "join.h"
#include "mz.h"
#include "pe.h"

namespace {

// hello.exe keeps its symbol table, a build-id debug directory and the
// linker's CheckSum; hello-roomy.exe is stripped and leaves 64 KiB of header
// room for a large DOS program.
const char *const plain_image = "hello.exe";
const char *const roomy_image = "hello-roomy.exe";

#define NEED_IMAGE(name, b)                                              \
    if (!load_windows_image(name, b))                                    \
        GTEST_SKIP() << name << " was not built (no i686-w64-mingw32-gcc)"

std::string faults_of(const check_log &log)
{
    std::string s;
    for (const std::string &line : log.lines)
        if (line.compare(0, 5, "FAULT") == 0)
            s += line + "\n";
    return s;
}

bool same_bytes(const bytes &a, uint64_t at_a, const bytes &b, uint64_t at_b, uint64_t n)
{
    return has_range(a, at_a, n) && has_range(b, at_b, n) && memcmp(&a[at_a], &b[at_b], n) == 0;
}

// A copy of f with the file offsets in its debug directory zeroed: the only
// bytes of the sections that the joining must change.
bytes without_debug_offsets(const bytes &f, const pe_image &img)
{
    bytes copy = f;
    const pe_dir &d = img.dirs[PE_DIR_DEBUG];
    uint64_t at;
    if (d.size == 0 || !pe_rva_to_file(img, d.rva, d.size, at))
        return copy;
    for (uint64_t e = at; e + PE_DEBUG_ENTRY_SIZE <= at + d.size; e += PE_DEBUG_ENTRY_SIZE)
        put32(copy, e + DBG_RAW_AT, 0);
    return copy;
}

struct join_case {
    const char *name;
    uint16_t reloc_at;
    size_t pad;
    const char *image;
};

const join_case join_cases[] = {
    {"table at 40h", 0x40, 0, plain_image},
    {"table at 1Ch, moved", 0x1C, 0, plain_image},
    {"table at 80h", 0x80, 300, plain_image},
    {"40 KiB program, roomy image", 0x1C, 40 * 1024, roomy_image},
};

} // namespace

// The linker's CheckSum is an independent reckoning of the same sum.
TEST(pe_checksum, agrees_with_the_linker)
{
    bytes win;
    NEED_IMAGE(plain_image, win);
    pe_image img;
    std::string why;
    ASSERT_TRUE(read_pe(win, get32(win, MZ_NEW_HEADER), img, why)) << why;
    ASSERT_NE(img.checksum, 0u);
    EXPECT_EQ(pe_checksum(win, img.optional_at + OPT_CHECKSUM), img.checksum);
}

// Each joined file passes the check, holds the DOS program unchanged but for
// its header, and has every moved file offset leading to the same bytes.
TEST(join_images, moves_every_file_offset)
{
    for (const join_case &c : join_cases) {
        SCOPED_TRACE(c.name);
        bytes win, out;
        NEED_IMAGE(c.image, win);
        bytes dos = make_dos_program(c.reloc_at, c.pad);
        join_info info;
        std::string why;
        ASSERT_TRUE(join_images(dos, "dos", win, c.image, out, info, why)) << why;

        check_log log;
        check_joined(out, log);
        EXPECT_EQ(log.faults, 0) << faults_of(log);

        mz_header old_h, new_h;
        ASSERT_TRUE(read_mz(dos, old_h));
        ASSERT_TRUE(read_mz(out, new_h));
        EXPECT_EQ(info.relocs_moved, c.reloc_at < MZ_MIN_RELOC_AT);
        EXPECT_GE(new_h.reloc_at, MZ_MIN_RELOC_AT);
        std::vector<mz_reloc> old_r, new_r;
        read_mz_relocs(dos, old_h, old_r);
        read_mz_relocs(out, new_h, new_r);
        ASSERT_EQ(new_r.size(), old_r.size());
        for (size_t i = 0; i < old_r.size(); i++) {
            EXPECT_EQ(new_r[i].segment, old_r[i].segment);
            EXPECT_EQ(new_r[i].offset, old_r[i].offset);
        }
        uint64_t module = mz_image_end(old_h) - mz_header_size(old_h);
        EXPECT_EQ(mz_image_end(new_h) - mz_header_size(new_h), module);
        EXPECT_TRUE(same_bytes(out, mz_header_size(new_h), dos, mz_header_size(old_h), module));

        pe_image a, b;
        ASSERT_TRUE(read_pe(win, get32(win, MZ_NEW_HEADER), a, why)) << why;
        uint32_t pe_at = get32(out, MZ_NEW_HEADER);
        EXPECT_EQ(pe_at % 8, 0u);
        EXPECT_GE(pe_at, mz_image_end(new_h));
        ASSERT_TRUE(read_pe(out, pe_at, b, why)) << why;
        EXPECT_EQ(b.headers_size % b.file_align, 0u);
        ASSERT_EQ(b.sections.size(), a.sections.size());
        bytes old_bare = without_debug_offsets(win, a), new_bare = without_debug_offsets(out, b);
        for (size_t i = 0; i < a.sections.size(); i++) {
            const pe_section &s = a.sections[i], &t = b.sections[i];
            EXPECT_EQ(t.virtual_address, s.virtual_address) << s.name;
            EXPECT_EQ(t.raw_size, s.raw_size) << s.name;
            EXPECT_TRUE(same_bytes(new_bare, t.raw_at, old_bare, s.raw_at, s.raw_size)) << s.name;
        }
        EXPECT_EQ(b.symbols_at != 0, a.symbols_at != 0);
        if (a.symbols_at) {
            EXPECT_TRUE(same_bytes(out, b.symbols_at, win, a.symbols_at,
                                   (uint64_t)a.symbol_count * PE_SYMBOL_SIZE));
        }
        EXPECT_EQ(b.checksum, pe_checksum(out, b.optional_at + OPT_CHECKSUM));
    }
}

// The build-id record is found through the debug directory's file offset.
TEST(join_images, moves_debug_data)
{
    bytes win;
    NEED_IMAGE(plain_image, win);
    bytes out = join_or_fail(0x40, 0, plain_image);
    std::string why;
    pe_image a, b;
    ASSERT_TRUE(read_pe(win, get32(win, MZ_NEW_HEADER), a, why));
    ASSERT_TRUE(read_pe(out, get32(out, MZ_NEW_HEADER), b, why));
    ASSERT_GT(a.dirs[PE_DIR_DEBUG].size, 0u) << "hello.exe has no debug directory";
    uint64_t old_dir, new_dir;
    ASSERT_TRUE(pe_rva_to_file(a, a.dirs[PE_DIR_DEBUG].rva, PE_DEBUG_ENTRY_SIZE, old_dir));
    ASSERT_TRUE(pe_rva_to_file(b, b.dirs[PE_DIR_DEBUG].rva, PE_DEBUG_ENTRY_SIZE, new_dir));
    uint32_t old_raw = get32(win, old_dir + DBG_RAW_AT);
    uint32_t new_raw = get32(out, new_dir + DBG_RAW_AT);
    uint32_t size = get32(win, old_dir + DBG_SIZE);
    ASSERT_NE(old_raw, 0u);
    EXPECT_NE(new_raw, old_raw);
    ASSERT_TRUE(same_bytes(out, new_raw, win, old_raw, size));
    EXPECT_EQ(memcmp(&out[new_raw], "RSDS", 4), 0);
}

// A DOS program larger than the room below the first section is refused,
// not written over the sections' place in memory.
TEST(join_images, refuses_a_program_without_header_room)
{
    bytes win, out;
    NEED_IMAGE(plain_image, win);
    join_info info;
    std::string why;
    EXPECT_FALSE(join_images(make_dos_program(0x40, 40 * 1024), "dos", win, plain_image, out,
                             info, why));
    EXPECT_NE(why.find("larger section alignment"), std::string::npos) << why;
}

// The Windows image still runs under Wine, with the original's output and
// exit code, even behind a 40 KiB DOS program.
TEST(joined_file, runs_as_the_windows_image_under_wine)
{
    bytes win;
    NEED_IMAGE(plain_image, win);
    if (!have_program("wine"))
        GTEST_SKIP() << "wine is not installed";
    std::string dir = scratch_dir("wine");
    struct { const char *file; uint16_t reloc_at; size_t pad; const char *image; } runs[] = {
        {"small.exe", 0x1C, 0, plain_image},
        {"large.exe", 0x40, 40 * 1024, roomy_image},
    };
    std::string want;
    ASSERT_EQ(run_wine(std::string(JOIN_FIXTURE_DIR) + "/" + plain_image, want), 3);
    ASSERT_NE(want.find("hello from the windows image"), std::string::npos) << want;
    for (const auto &r : runs) {
        SCOPED_TRACE(r.file);
        write_or_fail(dir + "/" + r.file, join_or_fail(r.reloc_at, r.pad, r.image));
        std::string got;
        EXPECT_EQ(run_wine(dir + "/" + r.file, got), 3);
        EXPECT_EQ(got, want);
    }
}

// The DOS program of the joined file runs in DOSBox, its relocations
// applied: the message is reached only through relocated segments.
TEST(joined_file, runs_as_the_dos_program_under_dosbox)
{
    bytes win;
    NEED_IMAGE(plain_image, win);
    if (!have_program("dosbox"))
        GTEST_SKIP() << "dosbox is not installed";
    struct { const char *file; uint16_t reloc_at; size_t pad; const char *image; } runs[] = {
        {"MOVED.EXE", 0x1C, 0, plain_image},
        {"LARGE.EXE", 0x40, 40 * 1024, roomy_image},
    };
    for (const auto &r : runs) {
        SCOPED_TRACE(r.file);
        std::string dir = scratch_dir(r.file);
        write_or_fail(dir + "/" + r.file, join_or_fail(r.reloc_at, r.pad, r.image));
        std::string got;
        ASSERT_TRUE(run_dosbox(dir, r.file, got));
        EXPECT_EQ(got, "hello from dos\r\n");
    }
}

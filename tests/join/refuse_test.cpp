// The joiner refuses inputs it cannot join soundly, saying which and why.
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "check.h"
#include "fixtures.h"
#include "join.h"
#include "mz.h"
#include "pe.h"

namespace {

// Damages one of two sound inputs, the DOS program or the Windows image, and expects join_images
// to refuse the pair with a reason that fits. The table ties each enumerator to text from that
// reason, and damage makes the change on fresh copies. The later tests cover inputs that are odd
// but must still be joined, namely bytes behind the load module and an empty relocation table, and
// then run the command-line joiner for its exit codes, messages and output file.
enum breakage {
    DOS_NOT_MZ,
    DOS_EMPTY,
    DOS_TRUNCATED,
    DOS_LAST_PAGE_TOO_BIG,
    DOS_RELOC_OUTSIDE,
    DOS_TABLE_PAST_HEADER,
    WIN_NOT_MZ,
    WIN_NO_PE,
    WIN_POINTER_PAST_END,
    WIN_TABLE_TRUNCATED,
    WIN_SECTION_TRUNCATED,
    WIN_RAW_MISALIGNED,
    WIN_MACHINE_X64,
    WIN_PE32_PLUS,
};

struct refusal_case {
    breakage what;
    const char *name;
    const char *message;  // found in the reason
};

// The prefixes "dos" and "win.exe" are the names the test passes to join_images, so these texts
// also show that the right input is blamed.
const refusal_case refusal_cases[] = {
    {DOS_NOT_MZ, "DOS program not MZ", "dos: DOS program: not an MZ executable"},
    {DOS_EMPTY, "DOS program empty", "dos: DOS program: not an MZ executable"},
    {DOS_TRUNCATED, "DOS program truncated", "dos: DOS program: truncated"},
    {DOS_LAST_PAGE_TOO_BIG, "e_cblp of 512", "make no load module"},
    {DOS_RELOC_OUTSIDE, "relocation outside", "relocation 2 (0100:000C)"},
    {DOS_TABLE_PAST_HEADER, "relocation table past the header", "is not inside the header"},
    {WIN_NOT_MZ, "Windows image not MZ", "win.exe: Windows image: not an MZ executable"},
    {WIN_NO_PE, "no PE signature", "win.exe: Windows image: no PE signature at 0x"},
    {WIN_POINTER_PAST_END, "3Ch past the end", "no PE signature"},
    {WIN_TABLE_TRUNCATED, "cut in the section table", "section table runs past"},
    {WIN_SECTION_TRUNCATED, "cut in a section", "win.exe: Windows image: truncated"},
    {WIN_RAW_MISALIGNED, "raw data misaligned", "is not aligned"},
    {WIN_MACHINE_X64, "AMD64 image", "not i386"},
    {WIN_PE32_PLUS, "PE32+ image", "not PE32"},
};

// Both inputs must be sound on entry, because the offsets used below come from parsing them before
// anything is changed.
void damage(bytes &dos, bytes &win, breakage what)
{
    pe_image img;
    std::string why;
    ASSERT_TRUE(read_pe(win, get32(win, MZ_NEW_HEADER), img, why)) << why;
    mz_header h;
    ASSERT_TRUE(read_mz(dos, h));
    switch (what) {
    case DOS_NOT_MZ:
        dos[0] = 'X';
        break;
    case DOS_EMPTY:
        dos.clear();
        break;
    case DOS_TRUNCATED:
        // The header still gives the full size: 90h bytes in one page for the program used here,
        // of which 8Fh remain.
        dos.resize(dos.size() - 1);
        break;
    case DOS_LAST_PAGE_TOO_BIG:
        // The field counts the bytes used in the last 512-byte page, where 0 stands for a full
        // page, so 511 is the largest sound value.
        put16(dos, MZ_LAST_PAGE, 512);
        break;
    case DOS_RELOC_OUTSIDE:
        // Entries are 4 bytes, so 8 + 2 is the segment word of entry 2. Its offset stays 0Ch, and
        // 0100:000C is 100Ch, outside the 40h-byte module.
        put16(dos, h.reloc_at + 8 + 2, 0x100);
        break;
    case DOS_TABLE_PAST_HEADER:
        // 40 entries take 160 bytes, so a table at 40h would end at E0h, past the 50h-byte header.
        put16(dos, MZ_RELOC_COUNT, 40);
        break;
    case WIN_NOT_MZ:
        win[1] = 'X';
        break;
    case WIN_NO_PE:
        win[img.sig_at + 1] = 'X';
        break;
    case WIN_POINTER_PAST_END:
        // So near the 32-bit limit, the end of the signature and the 20-byte COFF header behind it
        // is 100000008h, which 32-bit arithmetic would wrap round to 8.
        put32(win, MZ_NEW_HEADER, 0xFFFFFFF0u);
        break;
    case WIN_TABLE_TRUNCATED:
        // Leaves the first section header whole and 3 bytes of the second.
        win.resize(img.table_at + PE_SECTION_SIZE + 3);
        break;
    case WIN_SECTION_TRUNCATED: {
        const pe_section &s = img.sections[0];
        // Only the last byte of the first section's data has to be missing; the headers in front
        // of it stay whole.
        win.resize(s.raw_at + s.raw_size - 1);
        break;
    }
    case WIN_RAW_MISALIGNED:
        put32(win, img.sections[1].header_at + SEC_RAW_AT, img.sections[1].raw_at + 4);
        break;
    case WIN_MACHINE_X64:
        put16(win, img.sig_at + 4 + COFF_MACHINE, 0x8664);
        break;
    case WIN_PE32_PLUS:
        put16(win, img.optional_at + OPT_MAGIC, 0x20B);
        break;
    }
}

} // namespace

TEST(join_images, refuses_bad_inputs)
{
    bytes good_win;
    if (!load_windows_image("hello.exe", good_win))
        GTEST_SKIP() << "hello.exe was not built (no i686-w64-mingw32-gcc)";
    const bytes good_dos = make_dos_program(0x40, 0);
    for (const refusal_case &c : refusal_cases) {
        SCOPED_TRACE(c.name);
        // Fresh copies keep one case's damage out of the next, and the input left alone stays
        // sound, so the refusal must come from the damaged one.
        bytes dos = good_dos, win = good_win, out;
        damage(dos, win, c.what);
        join_info info;
        std::string why;
        EXPECT_FALSE(join_images(dos, "dos", win, "win.exe", out, info, why));
        EXPECT_NE(why.find(c.message), std::string::npos) << why;
    }
}

// Bytes behind the DOS program's load module are not part of what DOS loads.
TEST(join_images, leaves_out_bytes_after_the_load_module)
{
    bytes win, out;
    if (!load_windows_image("hello.exe", win))
        GTEST_SKIP() << "hello.exe was not built (no i686-w64-mingw32-gcc)";
    bytes dos = make_dos_program(0x40, 0);
    size_t size = dos.size();
    // The header is not updated, so it still describes the 90h bytes counted in size; the 100
    // added ones are what dos_dropped must report.
    dos.insert(dos.end(), 100, 0xEE);
    join_info info;
    std::string why;
    ASSERT_TRUE(join_images(dos, "dos", win, "win.exe", out, info, why)) << why;
    EXPECT_EQ(info.dos_dropped, 100u);
    EXPECT_EQ(info.dos_size, size);
}

// A DOS program without relocations gets a table at 40h, wherever its
// header said the empty one was.
TEST(join_images, places_an_empty_relocation_table)
{
    bytes win, out;
    if (!load_windows_image("hello.exe", win))
        GTEST_SKIP() << "hello.exe was not built (no i686-w64-mingw32-gcc)";
    // Two places below 40h and one far behind the whole 90h-byte program. With no entries to read,
    // none of them may lead to a refusal.
    const uint16_t places[] = {0, 0x1C, 0x1000};
    for (uint16_t at : places) {
        SCOPED_TRACE(at);
        bytes dos = make_dos_program(0x40, 0);
        put16(dos, MZ_RELOC_COUNT, 0);
        put16(dos, MZ_RELOC_AT, at);
        join_info info;
        std::string why;
        ASSERT_TRUE(join_images(dos, "dos", win, "win.exe", out, info, why)) << why;
        EXPECT_EQ(get16(out, MZ_RELOC_AT), MZ_MIN_RELOC_AT);
        check_log log;
        check_joined(out, log);
        EXPECT_EQ(log.faults, 0);
    }
}

// The command writes the file and exits 0, or exits 1 with the reason and
// leaves no file behind.
TEST(trovane_join, exit_code_and_output_file)
{
    bytes win;
    if (!load_windows_image("hello.exe", win))
        GTEST_SKIP() << "hello.exe was not built (no i686-w64-mingw32-gcc)";
    std::string dir = scratch_dir("join");
    bytes dos = make_dos_program(0x40, 0);
    write_or_fail(dir + "/dos.exe", dos);
    // The sound program is already on disk, so the same buffer can be spoiled for the second file.
    dos[0] = 'X';
    write_or_fail(dir + "/bad.exe", dos);
    std::string win_exe = std::string(JOIN_FIXTURE_DIR) + "/hello.exe";
    std::string tool = TROVANE_JOIN;
    std::string out;

    EXPECT_EQ(run_command(tool + " " + dir + "/dos.exe " + win_exe + " " + dir + "/ok.exe", out),
              0);
    EXPECT_EQ(access((dir + "/ok.exe").c_str(), F_OK), 0);
    // This has to be looked at before the next run_command, which clears out.
    EXPECT_NE(out.find("CheckSum recomputed"), std::string::npos) << out;

    EXPECT_EQ(run_command(tool + " " + dir + "/bad.exe " + win_exe + " " + dir +
                              "/no.exe 2>&1", out), 1);
    EXPECT_NE(out.find("bad.exe: DOS program: not an MZ executable"), std::string::npos) << out;
    // The folder was emptied at the start, so a file found here could only come from the refused
    // run.
    EXPECT_NE(access((dir + "/no.exe").c_str(), F_OK), 0);

    // With the Windows image and the output path left out, the tool prints its usage and exits
    // with 1, the same code as for a refusal.
    EXPECT_EQ(run_command(tool + " " + dir + "/dos.exe 2>&1", out), 1);
    EXPECT_NE(out.find("usage"), std::string::npos) << out;
}

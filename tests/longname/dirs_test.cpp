// Directories, renaming, the current directory and the volume information.
#include "fixture.h"

namespace {

// Puts two files and two nested directories on the emulated disk. Several tests call SetUp() again
// between rows and count on getting this same starting state back, so it has to stay repeatable.
class DirsTest : public DosTest {
protected:
    void SetUp() override
    {
        DosTest::SetUp();
        ASSERT_TRUE(dosemu_make_file("Existing Long.txt", "x"));
        ASSERT_TRUE(dosemu_make_file("OLD.TXT", "o"));
        ASSERT_TRUE(dosemu_make_dir("Folder Number One"));
        // The parent has to exist before the nested directory can be made.
        ASSERT_TRUE(dosemu_make_dir("Folder Number One/Two Three"));
    }
};

TEST_F(DirsTest, MkdirMakesTheLongNameWithTheService)
{
    union REGS r;
    struct SREGS s;
    // The pointer is kept so that the test can compare it with the registers: the service must
    // receive the caller's own string in ds:dx, not a copy.
    char *dir = name("C:\\Folder Number One\\New Long Folder");

    EXPECT_EQ(_long_mkdir(dir), 0);
    // 0x10 is the directory attribute, so this checks both that the entry exists and that it is no
    // plain file.
    EXPECT_EQ(dosemu_attrib("Folder Number One/New Long Folder"), 0x10);
    ASSERT_TRUE(dosemu_last_request(0x7139, &r, &s));
    EXPECT_EQ(s.ds, dosemu_segment_of(dir));
    EXPECT_EQ(r.x.dx, dosemu_offset_of(dir));
}

TEST_F(DirsTest, RenameGivesTheLongNameWithTheService)
{
    union REGS r;
    struct SREGS s;
    char *from = name("C:\\Existing Long.txt");
    char *to = name("C:\\Folder Number One\\Renamed To Long.txt");

    // An attribute is set beforehand to show that the rename moves the entry itself and keeps its
    // attributes.
    dosemu_set_attrib("Existing Long.txt", 0x21);
    EXPECT_EQ(_long_rename(from, to), 0);
    EXPECT_FALSE(dosemu_exists("Existing Long.txt"));
    EXPECT_EQ(dosemu_attrib("Folder Number One/Renamed To Long.txt"), 0x21);
    ASSERT_TRUE(dosemu_last_request(0x7156, &r, &s));
    EXPECT_EQ(s.ds, dosemu_segment_of(from));
    EXPECT_EQ(r.x.dx, dosemu_offset_of(from));
    // The new name travels in es:di, the old one in ds:dx; swapped pointers would fail here.
    EXPECT_EQ(s.es, dosemu_segment_of(to));
    EXPECT_EQ(r.x.di, dosemu_offset_of(to));
}

TEST_F(DirsTest, ServiceErrorsOfMkdirAndRenameMapToErrno)
{
    // For both functions code 0x03 becomes ENOENT. Code 0x11 becomes 17 for rename but EACCES for
    // mkdir, and the other codes listed become EACCES, even 0x02 from rename.
    struct {
        uint16_t function;
        uint16_t code;
        int expected;
    } rows[] = {
        { 0x7139, 0x03, ENOENT }, { 0x7139, 0x05, EACCES }, { 0x7139, 0x11, EACCES }, { 0x7139, 0x50, EACCES },
        { 0x7156, 0x03, ENOENT }, { 0x7156, 0x11, 17 },     { 0x7156, 0x05, EACCES }, { 0x7156, 0x02, EACCES },
    };
    for (const auto &row : rows) {
        SetUp();
        dosemu_fail_service(row.function, row.code);
        // errno is cleared so that a value left by the previous row cannot satisfy the check.
        errno = 0;
        // OLD.TXT exists and the target is free, so the injected code is the only reason for the
        // call to fail.
        int result = row.function == 0x7139 ? _long_mkdir(name("C:\\Fine Name"))
                                            : _long_rename(name("C:\\OLD.TXT"), name("C:\\Fine Name"));
        EXPECT_EQ(result, -1) << std::hex << row.function << " " << row.code;
        EXPECT_EQ(errno, row.expected) << std::hex << row.function << " " << row.code;
        EXPECT_EQ(_doserrno, row.code);
    }
}

// Here no failure is injected: the arguments themselves are bad, which shows that the mapping also
// holds for errors raised by the emulated service.
TEST_F(DirsTest, ErrorsTheServiceFindsItselfMapTheSameWay)
{
    EXPECT_EQ(_long_mkdir(name("C:\\No Such Dir\\Sub")), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(_long_mkdir(name("C:\\Folder Number One")), -1);
    EXPECT_EQ(errno, EACCES);
    // A rename to another drive is refused with 0x11, the one code that maps to 17.
    EXPECT_EQ(_long_rename(name("C:\\OLD.TXT"), name("D:\\OLD.TXT")), -1);
    EXPECT_EQ(errno, 17);
    EXPECT_EQ(_doserrno, 0x11);
    EXPECT_EQ(_long_rename(name("C:\\OLD.TXT"), name("C:\\No Such Dir\\New Name")), -1);
    EXPECT_EQ(errno, ENOENT);
    // A missing source gives EACCES, not ENOENT, in line with the 0x02 row of the table above.
    EXPECT_EQ(_long_rename(name("C:\\Missing.txt"), name("C:\\New Name")), -1);
    EXPECT_EQ(errno, EACCES);
    // Two of the failed renames named OLD.TXT as their source; neither may have moved it.
    EXPECT_TRUE(dosemu_exists("OLD.TXT"));
}

TEST_F(DirsTest, WithoutTheServiceMkdirAndRenameAreTheRuntimes)
{
    struct {
        const char *from, *to;
    } rows[] = {
        { "C:\\OLD.TXT", "C:\\NEW.TXT" },
        { "C:\\OLD.TXT", "C:\\Existing Long.txt" },
        { "C:\\EXISTI~1.TXT", "C:\\NEWER.TXT" },
        { "C:\\MISSING.TXT", "C:\\NEW.TXT" },
        { "C:\\OLD.TXT", "D:\\NEW.TXT" },
    };
    // An absent service can answer with or without the carry flag set, and the layer has to
    // recognise both and fall back to the runtime.
    for (bool carry : { true, false })
    for (const auto &row : rows) {
        SetUp();
        dosemu_set_long_names(false);
        dosemu_set_absence_carry(carry);
        int by_layer = _long_rename(name(row.from), name(row.to));
        // Both results are saved at once, because the second SetUp() and the direct call would
        // overwrite errno and the disk.
        int layer_errno = errno;
        bool layer_moved = !dosemu_exists("OLD.TXT");
        // The direct call must start from the same files; otherwise a successful first rename
        // would make the second one fail.
        SetUp();
        int direct = rename(row.from, row.to);
        EXPECT_EQ(by_layer, direct) << row.from << " -> " << row.to;
        // errno means something only after a failure, so it is not compared when the rename
        // succeeded.
        if (direct) {
            EXPECT_EQ(layer_errno, errno) << row.from << " -> " << row.to;
        }
        EXPECT_EQ(layer_moved, !dosemu_exists("OLD.TXT"));
    }
    for (bool carry : { true, false }) {
        SetUp();
        dosemu_set_long_names(false);
        dosemu_set_absence_carry(carry);
        EXPECT_EQ(_long_mkdir(name("C:\\NEWDIR")), 0);
        EXPECT_EQ(dosemu_attrib("NEWDIR"), 0x10);
        // NEWDIR exists by now, so both calls fail whichever argument is evaluated first, and
        // errno is EACCES either way.
        EXPECT_EQ(_long_mkdir(name("C:\\NEWDIR")), _mkdir("C:\\NEWDIR"));
        EXPECT_EQ(errno, EACCES);
        // Both calls act on the same disk, so a directory made by one would make the other fail.
        // Equal results therefore mean that neither made it.
        EXPECT_EQ(_long_mkdir(name("C:\\New Long Folder")), _mkdir("C:\\New Long Folder"));
        EXPECT_FALSE(dosemu_exists("New Long Folder"));
    }
}

class CurrentDir : public EveryMode {
protected:
    void SetUp() override
    {
        EveryMode::SetUp();
        ASSERT_TRUE(dosemu_make_dir("Folder Number One"));
        ASSERT_TRUE(dosemu_make_dir("Folder Number One/Two Three"));
    }
    // The short path is used because it is valid with and without the service.
    void enter_subdir() { ASSERT_EQ(_chdir("C:\\FOLDER~1\\TWOTHR~1"), 0); }
    // "C:\Folder Number One\Two Three" is 30 characters long.
    std::string subdir_path() const { return lfn() ? "C:\\Folder Number One\\Two Three" : "C:\\FOLDER~1\\TWOTHR~1"; }
};

TEST_P(CurrentDir, RootOfTheCurrentDrive)
{
    char buf[261];
    union REGS r;
    struct SREGS s;

    EXPECT_EQ(_long__getdcwd(0, buf, sizeof buf), buf);
    EXPECT_STREQ(buf, "C:\\");
    // Drive 0 means the current one, so the layer first has to ask which drive that is, exactly
    // once.
    EXPECT_EQ(dosemu_requests(0x19), 1u);
    ASSERT_TRUE(dosemu_last_request(0x47, &r, &s));
    EXPECT_EQ(r.h.dl, 3);
    // The system returns the path without drive and root, so it is read in behind the first three
    // characters of name_buffer, which leaves room for "C:\".
    EXPECT_EQ(s.ds, dosemu_segment_of(name_buffer + 3));
    EXPECT_EQ(r.x.si, dosemu_offset_of(name_buffer + 3));
    EXPECT_EQ(_long__getdcwd(3, buf, sizeof buf), buf);
    EXPECT_EQ(dosemu_requests(0x19), 1u) << "a drive given needs no question";
}

TEST_P(CurrentDir, SubdirectoryComesInLongFormWhereThereIsOne)
{
    char buf[261];

    enter_subdir();
    EXPECT_EQ(_long__getdcwd(3, buf, sizeof buf), buf);
    EXPECT_EQ(std::string(buf), subdir_path());
}

TEST_P(CurrentDir, FailedLongConversionKeepsTheShortForm)
{
    char buf[261];

    enter_subdir();
    // Only the conversion to the long form fails; the short path has already been read and is
    // still a valid answer. In a mode without the service the short form is the normal result
    // anyway.
    dosemu_fail_service(0x7160, 0x03);
    EXPECT_EQ(_long__getdcwd(0, buf, sizeof buf), buf);
    EXPECT_STREQ(buf, "C:\\FOLDER~1\\TWOTHR~1");
}

TEST_P(CurrentDir, UnreadableDriveIsNullWithTheRuntimesErrno)
{
    char buf[261];

    EXPECT_EQ(_long__getdcwd(1, buf, sizeof buf), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(_doserrno, 0x0F);
    // The failure ends the call at once: with no path read, no long form is asked for.
    EXPECT_EQ(dosemu_requests(0x7160), 0u);
    EXPECT_EQ(_long_getcurdir(1, buf), 1);
}

TEST_P(CurrentDir, BufferSizesAgainstThePathLength)
{
    char buf[64];
    // The length depends on the mode, 30 with long names and 20 without, and all the limits below
    // follow from it.
    int length = (int)subdir_path().size();

    enter_subdir();
    // With a null buffer the size is only a minimum. The path is longer than 10, so the block
    // grows to the path length plus 1, which is 31 or 21 bytes. The caller owns it and frees it
    // with _ffree().
    char *block = _long__getdcwd(0, nullptr, 10);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(std::string(block), subdir_path());
    EXPECT_EQ(dosemu_block_size(block), (unsigned)length + 1);
    _ffree(block);

    block = _long__getdcwd(0, nullptr, 40);
    ASSERT_NE(block, nullptr);
    // When the size asked for is larger than the path, it counts instead, plus 1 for the
    // terminator: 40 gives 41.
    EXPECT_EQ(dosemu_block_size(block), 41u);
    _ffree(block);

    memset(buf, 0x5A, sizeof buf);
    errno = 0;
    // A size equal to the path length leaves no room for the terminator, so it must be refused
    // with ERANGE; one byte more is enough.
    EXPECT_EQ(_long__getdcwd(0, buf, length), nullptr);
    EXPECT_EQ(errno, ERANGE);
    EXPECT_EQ(buf[0], 0x5A) << "nothing written into a buffer too small";
    EXPECT_EQ(_long__getdcwd(0, buf, length + 1), buf);
    EXPECT_EQ(std::string(buf), subdir_path());

    // The next allocation fails, which must come back as null with ENOMEM.
    dosemu_heap_fail_after(0);
    EXPECT_EQ(_long__getdcwd(0, nullptr, 10), nullptr);
    EXPECT_EQ(errno, ENOMEM);
}

TEST_P(CurrentDir, GetcurdirDropsDriveAndLeadingBackslash)
{
    char dir[261];

    // The fill makes sure that the root really stores an empty string and does not just leave the
    // buffer alone.
    memset(dir, 0x5A, sizeof dir);
    EXPECT_EQ(_long_getcurdir(0, dir), 0);
    EXPECT_STREQ(dir, "");
    enter_subdir();
    EXPECT_EQ(_long_getcurdir(3, dir), 0);
    // Dropping the three characters "C:\" leaves the path relative to the root.
    EXPECT_EQ(std::string(dir), subdir_path().substr(3));
}

INSTANTIATE_TEST_SUITE_P(Modes, CurrentDir, ::testing::ValuesIn(every_mode), mode_name);

TEST_F(DosTest, VolumeInformationFromTheService)
{
    char root[] = "C:\\";
    char fsname[16];
    uint16_t maxname = 0, maxpath = 0, flags = 0;
    union REGS r;
    struct SREGS s;

    EXPECT_EQ(_GetVolumeInformation(root, &maxname, &maxpath, &flags, fsname, sizeof fsname), 0);
    EXPECT_STREQ(fsname, "FAT32");
    EXPECT_EQ(maxname, 255);
    EXPECT_EQ(maxpath, 260);
    EXPECT_EQ(flags, 0x4006);
    ASSERT_TRUE(dosemu_last_request(0x71A0, &r, &s));
    // The root goes in ds:dx, the buffer in es:di and its size in cx; the service writes the name
    // straight into the caller's buffer.
    EXPECT_EQ(s.ds, dosemu_segment_of(root));
    EXPECT_EQ(r.x.dx, dosemu_offset_of(root));
    EXPECT_EQ(s.es, dosemu_segment_of(fsname));
    EXPECT_EQ(r.x.di, dosemu_offset_of(fsname));
    EXPECT_EQ(r.x.cx, sizeof fsname);
}

TEST_F(DosTest, VolumeInformationDefaultsWhenTheServiceCannotAnswer)
{
    // Absent with and without the carry, a root the service refuses, a service error.
    const std::function<void()> causes[] = {
        [] { dosemu_set_long_names(false); },
        [] {
            dosemu_set_long_names(false);
            dosemu_set_absence_carry(false);
        },
        [] {},
        [] { dosemu_fail_service(0x71A0, 0x01); },
    };
    struct {
        // The default name needs four bytes with its terminator. Sizes 1 and 3 get an empty string
        // instead of a cut name, and size 0 must leave the buffer untouched.
        int size;
        const char *written;  // null: the buffer stays as it was
    } rows[] = { { 0, nullptr }, { 1, "" }, { 3, "" }, { 4, "FAT" }, { 10, "FAT" } };
    for (size_t c = 0; c < 4; c++) {
        for (const auto &row : rows) {
            SetUp();
            causes[c]();
            char fsname[16];
            memset(fsname, 0x5A, sizeof fsname);
            // Starting from 1 shows that all three results are really stored, including the flags,
            // whose default is 0.
            uint16_t maxname = 1, maxpath = 1, flags = 1;
            // The third cause injects nothing; its failure comes from asking for a root on drive
            // D.
            char *root = name(c == 2 ? "D:\\" : "C:\\");
            // The call returns 0 even here, so a caller cannot tell the defaults from an answer of
            // the service.
            EXPECT_EQ(_GetVolumeInformation(root, &maxname, &maxpath, &flags, fsname, row.size), 0);
            EXPECT_EQ(maxname, 12);
            EXPECT_EQ(maxpath, 61);
            EXPECT_EQ(flags, 0);
            if (row.written)
                EXPECT_STREQ(fsname, row.written) << c << " " << row.size;
            else
                EXPECT_EQ(fsname[0], 0x5A) << c;
        }
    }
}

}  // namespace

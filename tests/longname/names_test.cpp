// Name conversions and the nine twins that go through the short name.
#include "fixture.h"

namespace {

// Checks path conversion, and the file calls built on it, against a small drive holding both long
// and 8.3 names. The conversion tests look at the returned string and at the registers of the
// request behind it. The other tests mostly run over the twins table, which pairs a layer call
// with its runtime counterpart; outcome() turns the state after a call into a value that two runs
// can be compared by. SetUp() is called again inside those loops because a twin may delete its
// target, change its attributes or move the current directory, and the next case needs the drive
// as it was.
class NamesTest : public DosTest {
protected:
    void SetUp() override
    {
        DosTest::SetUp();
        make_drive();
    }
    // EMPTY and short.txt fit the 8.3 form, so the runtime can reach them without the service. The
    // names with spaces need aliases such as MYDOCU~1.
    static void make_drive()
    {
        ASSERT_TRUE(dosemu_make_dir("My Documents"));
        ASSERT_TRUE(dosemu_make_file("My Documents/Long File Name.txt", "hello"));
        ASSERT_TRUE(dosemu_make_dir("Empty Long Dir"));
        ASSERT_TRUE(dosemu_make_dir("EMPTY"));
        ASSERT_TRUE(dosemu_make_file("short.txt", "abc"));
    }
};

TEST_F(NamesTest, ConversionsGiveFullPathsInBothForms)
{
    struct {
        const char *in, *short_form, *long_form;
    } rows[] = {
        { "C:\\My Documents\\Long File Name.txt", "C:\\MYDOCU~1\\LONGFI~1.TXT", "C:\\My Documents\\Long File Name.txt" },
        { "c:\\mydocu~1\\longfi~1.txt", "C:\\MYDOCU~1\\LONGFI~1.TXT", "C:\\My Documents\\Long File Name.txt" },
        { "My Documents\\Long File Name.txt", "C:\\MYDOCU~1\\LONGFI~1.TXT", "C:\\My Documents\\Long File Name.txt" },
        { "C:\\My Documents", "C:\\MYDOCU~1", "C:\\My Documents" },
        { "\\short.txt", "C:\\SHORT.TXT", "C:\\short.txt" },
        { "C:\\", "C:\\", "C:\\" },
    };
    for (const auto &row : rows) {
        union REGS r;
        struct SREGS s;
        char *in = name(row.in);
        // Both conversions answer in the shared name_buffer, so the short form has to be checked
        // before _long_name() overwrites it.
        EXPECT_EQ(_short_name(in), name_buffer) << row.in;
        EXPECT_STREQ(name_buffer, row.short_form);
        ASSERT_TRUE(dosemu_last_request(0x7160, &r, &s));
        // CL tells the two requests apart, 1 for the short form and 2 for the long, and CH goes
        // from 00h to 80h with it.
        EXPECT_EQ(r.h.cl, 1);
        EXPECT_EQ(r.h.ch, 0x00);
        EXPECT_EQ(s.ds, dosemu_segment_of(in));
        EXPECT_EQ(r.x.si, dosemu_offset_of(in));
        EXPECT_EQ(s.es, dosemu_segment_of(name_buffer));
        EXPECT_EQ(r.x.di, dosemu_offset_of(name_buffer));
        EXPECT_EQ(_long_name(in), name_buffer);
        EXPECT_STREQ(name_buffer, row.long_form);
        ASSERT_TRUE(dosemu_last_request(0x7160, &r, &s));
        EXPECT_EQ(r.h.cl, 2);
        EXPECT_EQ(r.h.ch, 0x80);
    }
}

TEST_F(NamesTest, ConversionsOfMissingNamesAreNull)
{
    // The second path names a file that exists in the root but under a directory that doesn't, and
    // the third names it on another drive, so a match on the last part alone would show up here.
    for (const char *missing : { "C:\\nothing.txt", "C:\\No Dir\\short.txt", "D:\\short.txt" }) {
        EXPECT_EQ(_short_name(name(missing)), nullptr) << missing;
        EXPECT_EQ(_long_name(name(missing)), nullptr) << missing;
    }
}

TEST_F(NamesTest, WithoutTheServiceConversionsHandBackTheirArgument)
{
    dosemu_set_long_names(false);
    // The argument's own pointer comes back, not a copy in name_buffer, and a missing file is no
    // error here because nothing has looked for it.
    for (const char *s : { "C:\\My Documents\\Long File Name.txt", "C:\\nothing.txt", "x" }) {
        char *in = name(s);
        EXPECT_EQ(_short_name(in), in);
        EXPECT_EQ(_long_name(in), in);
        EXPECT_STREQ(in, s);
    }
}

// Each twin with the runtime function it stands for, on a file or a directory.
struct Twin {
    const char *label;
    // Picks the target: EMPTY for the calls that need a directory, short.txt for the others.
    bool on_directory;
    std::function<int(char *)> layer;
    std::function<int(const char *)> runtime;
};

// Shared by the layer and runtime lambdas of the stat row, so it holds whatever the last of them
// wrote.
struct _stat stat_buffer;
// The second value is the modification time. Counted from 31 December 1899, 3100000000 -
// 2209075200 = 890924800 Unix seconds, which is the 1998-03-26 15:06:40 expected further down.
struct _utimbuf times_buffer = { 3000000000u, 3100000000u };
unsigned attrib_buffer;

// The lambdas fix the remaining arguments, the same for both members of a row, so a difference in
// outcome comes from how the path was handled. A row added here is run by both loops below.
const Twin twins[] = {
    { "remove", false, [](char *p) { return _long_remove(p); }, [](const char *p) { return remove(p); } },
    { "stat", false, [](char *p) { return _long_stat(p, &stat_buffer); },
      [](const char *p) { return _stat(p, &stat_buffer); } },
    { "access", false, [](char *p) { return _long_access(p, 2); }, [](const char *p) { return _access(p, 2); } },
    { "chmod", false, [](char *p) { return _long_chmod(p, S_IREAD); },
      [](const char *p) { return _chmod(p, S_IREAD); } },
    { "chdir", true, [](char *p) { return _long_chdir(p); }, [](const char *p) { return _chdir(p); } },
    { "rmdir", true, [](char *p) { return _long_rmdir(p); }, [](const char *p) { return _rmdir(p); } },
    { "utime", false, [](char *p) { return _long_utime(p, &times_buffer); },
      [](const char *p) { return _utime(p, &times_buffer); } },
    { "getfileattr", false, [](char *p) { return _long__dos_getfileattr(p, &attrib_buffer); },
      [](const char *p) { return (int)_dos_getfileattr(p, &attrib_buffer); } },
    { "setfileattr", false, [](char *p) { return _long__dos_setfileattr(p, 0x21); },
      [](const char *p) { return (int)_dos_setfileattr(p, 0x21); } },
};

struct Outcome {
    int result, error, doserror;
    bool file_there, dir_there;
    std::string cwd;
    uint8_t attrib;
    uint64_t write_time;
    bool operator==(const Outcome &o) const
    {
        // errno and _doserrno count only on failure: the probe itself leaves them set.
        bool same_error = result == 0 || (error == o.error && doserror == o.doserror);
        return result == o.result && same_error && file_there == o.file_there && dir_there == o.dir_there && cwd == o.cwd &&
               attrib == o.attrib && write_time == o.write_time;
    }
};

// The call under test has finished by the time its result arrives here, and a braced list is
// evaluated from left to right. That way errno and _doserrno are read before the drive probes run;
// moving them later in the list could pick up a probe's error.
Outcome outcome(int result)
{
    return Outcome{ result, errno, _doserrno, dosemu_exists("short.txt"), dosemu_exists("EMPTY"),
                    dosemu_cwd(), dosemu_attrib("short.txt"), dosemu_write_time("short.txt") };
}

TEST_F(NamesTest, WithoutTheServiceEveryTwinDoesWhatItsRuntimeFunctionDoes)
{
    for (bool carry : { true, false })
    for (const Twin &twin : twins) {
        // An existing short name, a missing one, and a long name that the runtime gets
        // unconverted.
        const char *targets[] = { twin.on_directory ? "C:\\EMPTY" : "C:\\SHORT.TXT", "C:\\MISSING.TXT",
                                  twin.on_directory ? "C:\\Empty Long Dir" : "C:\\My Documents\\Long File Name.txt" };
        for (const char *target : targets) {
            SetUp();
            dosemu_set_long_names(false);
            dosemu_set_absence_carry(carry);
            // Write times are part of the comparison, so both runs have to start from the same
            // one.
            dosemu_set_times("short.txt", 0, 0, 0);
            Outcome by_layer = outcome(twin.layer(name(target)));
            // One question to the service settles that it is absent, and the runtime's own work
            // adds nothing to the count. This must be read before the next SetUp(), which starts
            // the counts again.
            EXPECT_EQ(dosemu_requests(0x7160), 1u);
            EXPECT_EQ(dosemu_total_requests(), 1u);

            SetUp();
            dosemu_set_long_names(false);
            dosemu_set_times("short.txt", 0, 0, 0);
            Outcome direct = outcome(twin.runtime(target));
            EXPECT_TRUE(by_layer == direct) << twin.label << " " << target << ": " << by_layer.result << " vs "
                                            << direct.result;
        }
    }
}

TEST_F(NamesTest, WhenTheShortNameCannotBeHadNoTwinCallsTheRuntime)
{
    for (const Twin &twin : twins) {
        SetUp();
        dosemu_fail_service(0x7160, 0x03);
        const char *target = twin.on_directory ? "C:\\EMPTY" : "C:\\SHORT.TXT";
        // Just a snapshot of the drive; the 0 passed as result is not looked at.
        Outcome before = outcome(0);
        // The fill pattern shows whether stat ran: st_size must still read 0x5A5A5A5A at the end
        // of the case.
        memset(&stat_buffer, 0x5A, sizeof stat_buffer);
        errno = 0;
        EXPECT_EQ(twin.layer(name(target)), -1) << twin.label;
        EXPECT_EQ(errno, ENOENT) << twin.label;
        EXPECT_EQ(_doserrno, 0x03) << twin.label << ": the runtime left its own code";
        // An empty current directory is the root, so this also shows that chdir did not happen.
        EXPECT_TRUE(outcome(-1).file_there == before.file_there && dosemu_exists("EMPTY") &&
                    dosemu_cwd().empty() && dosemu_attrib("short.txt") == before.attrib &&
                    dosemu_write_time("short.txt") == before.write_time)
            << twin.label;
        EXPECT_EQ(stat_buffer.st_size, 0x5A5A5A5A);
    }
}

TEST_F(NamesTest, TwinsReachLongNamesThroughTheirAliases)
{
    // The same file in two spellings: the DOS path for the layer and a path with forward slashes
    // for the emulator's helpers. The steps below build on each other, so their order matters.
    char *file = name("C:\\My Documents\\Long File Name.txt");
    const char *host = "My Documents/Long File Name.txt";

    EXPECT_EQ(_long_stat(file, &stat_buffer), 0);
    EXPECT_EQ(stat_buffer.st_size, 5);
    EXPECT_TRUE(stat_buffer.st_mode & S_IFREG);
    EXPECT_EQ(_long_access(file, 2), 0);
    EXPECT_EQ(_long__dos_getfileattr(file, &attrib_buffer), 0);
    EXPECT_EQ(attrib_buffer, 0x20u);
    EXPECT_EQ(_long__dos_setfileattr(file, 0x23), 0);
    EXPECT_EQ(dosemu_attrib(host), 0x23);
    EXPECT_EQ(_long_chmod(file, S_IREAD | S_IWRITE), 0);
    // 0x23 is archive 20h, hidden 02h and read-only 01h. Making the file writable clears 01h and
    // leaves the other two, giving 0x22.
    EXPECT_EQ(dosemu_attrib(host), 0x22);
    EXPECT_EQ(_long_chmod(file, S_IREAD), 0);
    EXPECT_EQ(_long_access(file, 2), -1);
    EXPECT_EQ(errno, EACCES);
    // Write permission has to return before the removal below, as DOS refuses to delete a
    // read-only file.
    EXPECT_EQ(_long_chmod(file, S_IREAD | S_IWRITE), 0);
    EXPECT_EQ(_long_utime(file, &times_buffer), 0);
    EXPECT_EQ(dosemu_write_time(host), file_time(1998, 3, 26, 15, 6, 40));
    EXPECT_EQ(_long_remove(file), 0);
    EXPECT_FALSE(dosemu_exists(host));

    EXPECT_EQ(_long_chdir(name("C:\\My Documents")), 0);
    EXPECT_EQ(dosemu_cwd(), "My Documents");
    // Back to the root first, because the rmdir that follows uses a relative name.
    EXPECT_EQ(_long_chdir(name("..")), 0);
    EXPECT_EQ(_long_rmdir(name("Empty Long Dir")), 0);
    EXPECT_FALSE(dosemu_exists("Empty Long Dir"));
}

TEST_F(NamesTest, FileAttributeTwinsReturnMinusOneWhereTheRuntimeReturnsACode)
{
    char *missing = name("C:\\No Such File.txt");

    EXPECT_EQ(_long__dos_getfileattr(missing, &attrib_buffer), -1);
    EXPECT_EQ(_long__dos_setfileattr(missing, 0), -1);
    EXPECT_EQ(errno, ENOENT);
    // The runtime hands back the DOS error itself, 2 for file not found, where the twins above
    // give -1 and leave the reason in errno.
    EXPECT_EQ(_dos_getfileattr("C:\\NOSUCH.TXT", &attrib_buffer), 2u);
}

}  // namespace

// The opening and creating twins: the long name made ahead of the runtime's
// open, and the exclusive create.
#include "fixture.h"

namespace {

// Holds one file with a long name and one with a short name, the existing targets of the tests. As
// the loops call SetUp() again for each row, it has to bring back these contents each time.
class FilesTest : public DosTest {
protected:
    void SetUp() override
    {
        DosTest::SetUp();
        ASSERT_TRUE(dosemu_make_file("Existing Long.txt", "old content"));
        ASSERT_TRUE(dosemu_make_file("OLD.TXT", "old"));
    }

    // The pre-create asked for the long name with these registers and
    // closed the handle it got.
    void expect_create_ahead(const char *filename, uint16_t access, uint16_t action)
    {
        union REGS r;
        struct SREGS s;
        // A failed ASSERT leaves only this helper; the calling test carries on with its next line.
        ASSERT_TRUE(dosemu_last_request(0x716C, &r, &s));
        // bx is the access mode, cx the attributes of the new file, dx the action and ds:si the
        // name. Action 0x10 creates a missing file but fails on an existing one; 0x12 also
        // truncates an existing one.
        EXPECT_EQ(r.x.bx, access);
        EXPECT_EQ(r.x.cx, 0);
        EXPECT_EQ(r.x.dx, action);
        EXPECT_EQ(r.x.di, 1);
        EXPECT_EQ(s.ds, dosemu_segment_of(filename));
        EXPECT_EQ(r.x.si, dosemu_offset_of(filename));
    }

    // Lists the root through the layer's own search, so an unwanted second entry shows up along
    // with the expected ones.
    std::string listing()
    {
        std::string names;
        long_find_t record;
        // The search functions return 0 for as long as they find an entry, and anything else ends
        // the loop.
        for (int r = _long_dos_findfirst(name("*.*"), 0, &record); r == 0; r = _long_dos_findnext(&record))
            names += std::string(record.name) + ";";
        return names;
    }
};

TEST_F(FilesTest, StreamThatMayWriteCreatesANewFileUnderItsLongName)
{
    // Each mode has a w or an a, which is what makes the layer create the file ahead.
    for (const char *mode : { "w", "wb", "a", "a+", "w+t" }) {
        SetUp();
        char *file = name("C:\\Brand New File.txt");
        FILE *f = _long_fopen(file, name(mode));
        ASSERT_NE(f, nullptr) << mode;
        fputs("data", f);
        fclose(f);
        // The access is 2, read and write, whatever the mode says. The action is 0x10, so a file
        // that already exists is left for the runtime to truncate or append to.
        expect_create_ahead(file, 2, 0x10);
        // Counted after fclose() and still 1, so this is the close of the pre-create's handle and
        // not that of the stream.
        EXPECT_EQ(dosemu_requests(0x3E), 1u) << "the handle of the create is closed";
        EXPECT_EQ(dosemu_open_handles(), 0);
        // The data must end up under the long name: the runtime opens the alias of the file just
        // made, here BRANDN~1.TXT.
        EXPECT_EQ(dosemu_read_file("Brand New File.txt"), "data") << mode;
        EXPECT_EQ(dosemu_alias("Brand New File.txt"), "BRANDN~1.TXT");
        // Exactly one entry is added. A runtime open by the long name itself could have left a
        // second file under a shortened name.
        EXPECT_EQ(listing(), "Existing Long.txt;OLD.TXT;Brand New File.txt;");
    }
}

TEST_F(FilesTest, StreamForReadingCreatesNothingAhead)
{
    // A plus sign allows writing but not creating, so r+ must behave like r: no create request and
    // ENOENT for a missing file.
    for (const char *mode : { "r", "r+", "rb", "r+b" }) {
        SetUp();
        errno = 0;
        EXPECT_EQ(_long_fopen(name("C:\\Brand New File.txt"), name(mode)), nullptr) << mode;
        EXPECT_EQ(errno, ENOENT);
        EXPECT_EQ(dosemu_requests(0x716C), 0u);
        EXPECT_FALSE(dosemu_exists("Brand New File.txt"));
    }
    // A w anywhere in the mode makes the long name ahead.
    FILE *f = _long_fopen(name("C:\\Odd Mode.txt"), name("rw"));
    EXPECT_TRUE(dosemu_exists("Odd Mode.txt"));
    // Whether the runtime accepts "rw" is left open here; the test is only about the long name
    // having been made.
    if (f)
        fclose(f);
    // The file is given by its long name, which the runtime can open only through its alias.
    f = _long_fopen(name("Existing Long.txt"), name("r"));
    ASSERT_NE(f, nullptr);
    char line[32] = "";
    EXPECT_NE(fgets(line, sizeof line, f), nullptr);
    EXPECT_STREQ(line, "old content");
    fclose(f);
}

TEST_F(FilesTest, WritingAnExistingLongNameTruncatesIt)
{
    FILE *f = _long_fopen(name("C:\\Existing Long.txt"), name("w"));

    ASSERT_NE(f, nullptr);
    fputs("new", f);
    fclose(f);
    // The new text is shorter than the old, so a missing truncation would leave "new content"
    // behind.
    EXPECT_EQ(dosemu_read_file("Existing Long.txt"), "new");
    EXPECT_EQ(dosemu_open_handles(), 0);
}

TEST_F(FilesTest, FreopenAndFsopenCreateAheadToo)
{
    FILE *f = _long_fopen(name("OLD.TXT"), name("r"));
    ASSERT_NE(f, nullptr);
    // f is handed over to the reopen, so only the stream it returns is closed afterwards.
    f = _long_freopen(name("Reopened Long.txt"), name("w"), f);
    ASSERT_NE(f, nullptr);
    fputs("re", f);
    fclose(f);
    EXPECT_EQ(dosemu_read_file("Reopened Long.txt"), "re");

    f = _long__fsopen(name("Shared Long.txt"), name("a"), SH_DENYWR);
    ASSERT_NE(f, nullptr);
    fclose(f);
    EXPECT_TRUE(dosemu_exists("Shared Long.txt"));
    // The share flag has to reach the runtime's open unchanged.
    EXPECT_EQ(dosemu_last_share_flag(), SH_DENYWR);

    EXPECT_EQ(_long__fsopen(name("Missing Long.txt"), name("r"), SH_DENYNO), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(_long_freopen(name("Missing Long.txt"), name("r"), stdin), nullptr);
    // Neither the failed calls nor their lookups may leave a handle open.
    EXPECT_EQ(dosemu_open_handles(), 0);
}

TEST_F(FilesTest, OpenWithCreateAsksForTheAccessOfTheFlags)
{
    // Unlike the stream functions, which ask for access 2, these take the access from the flags.
    // O_TRUNC and O_BINARY change neither the access nor the action, which stays 0x10.
    struct {
        int oflag;
        uint16_t access;
    } rows[] = {
        { O_CREAT | O_RDONLY, 0 },
        { O_CREAT | O_WRONLY, 1 },
        { O_CREAT | O_RDWR, 2 },
        { O_CREAT | O_RDWR | O_TRUNC | O_BINARY, 2 },
    };
    for (const auto &row : rows) {
        SetUp();
        char *file = name("C:\\Made By Open.dat");
        int fd = _long_open(file, row.oflag, S_IREAD | S_IWRITE);
        ASSERT_GE(fd, 0) << std::hex << row.oflag;
        expect_create_ahead(file, row.access, 0x10);
        EXPECT_TRUE(dosemu_exists("Made By Open.dat"));
        // The descriptor belongs to the caller. After this close nothing may be open, which also
        // shows that the pre-create's handle is gone.
        EXPECT_EQ(dosemu_close(fd), 0);
        EXPECT_EQ(dosemu_open_handles(), 0);

        // The file made by the first call has to disappear, so that the second one creates it
        // anew.
        SetUp();
        fd = _long_sopen(file, row.oflag, SH_DENYRW, S_IREAD | S_IWRITE);
        ASSERT_GE(fd, 0);
        expect_create_ahead(file, row.access, 0x10);
        EXPECT_EQ(dosemu_last_share_flag(), SH_DENYRW);
        EXPECT_EQ(dosemu_close(fd), 0);
    }
}

TEST_F(FilesTest, OpenWithoutCreateGoesStraightToTheShortName)
{
    int fd = _long_open(name("Existing Long.txt"), O_RDONLY, 0);

    EXPECT_GE(fd, 0);
    // Without O_CREAT there is nothing to make ahead, so only the name is translated.
    EXPECT_EQ(dosemu_requests(0x716C), 0u);
    dosemu_close(fd);
    EXPECT_EQ(_long_open(name("Missing Long.txt"), O_RDWR, 0), -1);
    EXPECT_EQ(errno, ENOENT);
    // Descriptors 0 to 4 are the standard handles, so 5 is the first free one. Getting it also
    // shows that the descriptor closed above was released.
    EXPECT_EQ(_long_open(name("Existing Long.txt"), O_RDWR | O_TRUNC, 0), 5);
    EXPECT_EQ(dosemu_read_file("Existing Long.txt"), "");
}

// The exclusive create, in both modes and through both opening twins.
TEST_F(FilesTest, ExclusiveCreateSucceedsOnANewNameAndFailsOnAnExistingOne)
{
    // With the service the pre-create decides whether the name is new, under its long name or its
    // alias. Without it the runtime's own exclusive open decides, and the results must agree.
    struct {
        bool lfn;
        bool sopen;
        const char *filename;
        bool expect_handle;
        int expect_errno;
        const char *created;
    } rows[] = {
        { true, false, "C:\\Exclusive Long.txt", true, 0, "Exclusive Long.txt" },
        { true, true, "C:\\Exclusive Long.txt", true, 0, "Exclusive Long.txt" },
        { true, false, "C:\\Existing Long.txt", false, EEXIST, nullptr },
        { true, true, "C:\\EXISTI~1.TXT", false, EEXIST, nullptr },
        { true, false, "C:\\OLD.TXT", false, EEXIST, nullptr },
        { false, false, "C:\\NEWEXCL.TXT", true, 0, "NEWEXCL.TXT" },
        { false, true, "C:\\NEWEXCL.TXT", true, 0, "NEWEXCL.TXT" },
        { false, false, "C:\\OLD.TXT", false, EEXIST, nullptr },
        { false, true, "C:\\EXISTI~1.TXT", false, EEXIST, nullptr },
    };
    for (const auto &row : rows) {
        SetUp();
        dosemu_set_long_names(row.lfn);
        int oflag = O_CREAT | O_EXCL | O_RDWR;
        errno = 0;
        int fd = row.sopen ? _long_sopen(name(row.filename), oflag, SH_DENYNO, S_IREAD | S_IWRITE)
                           : _long_open(name(row.filename), oflag, S_IREAD | S_IWRITE);
        std::string label = std::string(row.filename) + (row.lfn ? " with" : " without") +
                            (row.sopen ? " sopen" : " open");
        if (row.expect_handle) {
            // With the service the pre-create has already made the file, so the runtime's open
            // that follows must not fail with EEXIST because of it.
            EXPECT_GE(fd, 0) << label;
            EXPECT_TRUE(dosemu_exists(row.created)) << label;
            dosemu_close(fd);
        } else {
            EXPECT_EQ(fd, -1) << label;
            EXPECT_EQ(errno, row.expect_errno) << label;
            if (row.lfn) {
                // The failed create already proves that the file exists, so the call ends before
                // the short name is looked up.
                EXPECT_EQ(dosemu_requests(0x7160), 0u) << label << ": the pre-create was the test";
            }
            // A refused exclusive create must not truncate the file that was in the way.
            EXPECT_EQ(dosemu_read_file("Existing Long.txt"), "old content") << label;
        }
        EXPECT_EQ(dosemu_open_handles(), 0) << label;
    }
}

TEST_F(FilesTest, ExclusiveCreateWhenThePreCreateFailsOtherwiseLeavesItToTheRuntime)
{
    // This error does not say that the file exists, so it is not turned into EEXIST. The call goes
    // on, finds no alias for the missing file and ends with ENOENT.
    dosemu_fail_service(0x716C, 0x05);
    EXPECT_EQ(_long_open(name("C:\\Exclusive Long.txt"), O_CREAT | O_EXCL | O_RDWR, S_IWRITE), -1);
    EXPECT_EQ(errno, ENOENT) << "no short name for a file that was never made";
    dosemu_fail_service(0x716C, 0);
    dosemu_fail_service(0x716C, 0x03);
    // OLD.TXT exists already, so the open can succeed although the create ahead failed.
    int fd = _long_open(name("C:\\OLD.TXT"), O_CREAT | O_RDWR, S_IWRITE);
    EXPECT_GE(fd, 0) << "a failed pre-create is not reported";
}

TEST_F(FilesTest, CreatMakesOrTruncatesTheLongNameThenCreatsTheAlias)
{
    // The access comes from the permission bits: both give 2, write alone gives 1, read alone or
    // none gives 0.
    struct {
        int pmode;
        uint16_t access;
    } rows[] = { { S_IREAD | S_IWRITE, 2 }, { S_IWRITE, 1 }, { S_IREAD, 0 }, { 0, 0 } };
    for (const auto &row : rows) {
        SetUp();
        char *file = name("C:\\Created Long.txt");
        int fd = _long_creat(file, row.pmode);
        ASSERT_GE(fd, 0) << row.pmode;
        // Action 0x12 makes a missing file and truncates an existing one, where the open functions
        // use 0x10.
        expect_create_ahead(file, row.access, 0x12);
        EXPECT_TRUE(dosemu_exists("Created Long.txt"));
        // Checked before the caller's descriptor is closed, so the one close counted is that of
        // the pre-create.
        EXPECT_EQ(dosemu_requests(0x3E), 1u);
        dosemu_close(fd);
        EXPECT_EQ(dosemu_open_handles(), 0);
    }
    // An existing long name must end up empty and keep that name.
    int fd = _long_creat(name("Existing Long.txt"), S_IREAD | S_IWRITE);
    ASSERT_GE(fd, 0);
    dosemu_close(fd);
    EXPECT_EQ(dosemu_read_file("Existing Long.txt"), "");
}

TEST_F(FilesTest, CreatFailingInTheServiceIsENOENTWhateverTheError)
{
    for (uint16_t error : { 0x03, 0x05, 0x04 }) {
        SetUp();
        dosemu_fail_service(0x716C, error);
        EXPECT_EQ(_long_creat(name("C:\\Created Long.txt"), S_IREAD | S_IWRITE), -1);
        EXPECT_EQ(errno, ENOENT);
        // errno is ENOENT for all three codes, so the actual cause can be read only from
        // _doserrno.
        EXPECT_EQ(_doserrno, error);
        EXPECT_FALSE(dosemu_exists("CREATE~1.TXT")) << "the runtime was not asked";
        // Had the runtime been called after all, it could have left the file under an alias or
        // under a name cut to eight characters; both are ruled out.
        EXPECT_FALSE(dosemu_exists("CREATEDL.TXT"));
        EXPECT_EQ(dosemu_requests(0x7160), 0u);
    }
}

// Without the service each twin must do what its runtime function does.
TEST_F(FilesTest, WithoutTheServiceOpeningTwinsActAsTheRuntime)
{
    // Pairs a layer call with the runtime call it has to match, both with the same flags. The
    // layer takes a writable string, hence the two signatures.
    struct Call {
        const char *label;
        std::function<int(char *)> layer;
        std::function<int(const char *)> runtime;
    };
    // Stream pointers from two runs cannot be compared, so each stream becomes 0 or -1 and is
    // closed on the way.
    auto stream_result = [](FILE *f) {
        if (!f)
            return -1;
        fclose(f);
        return 0;
    };
    const Call calls[] = {
        { "open", [](char *p) { return _long_open(p, O_CREAT | O_RDWR, S_IWRITE); },
          [](const char *p) { return _open(p, O_CREAT | O_RDWR, S_IWRITE); } },
        { "open excl", [](char *p) { return _long_open(p, O_CREAT | O_EXCL | O_WRONLY, S_IWRITE); },
          [](const char *p) { return _open(p, O_CREAT | O_EXCL | O_WRONLY, S_IWRITE); } },
        { "sopen", [](char *p) { return _long_sopen(p, O_RDONLY, SH_DENYNO, 0); },
          [](const char *p) { return _sopen(p, O_RDONLY, SH_DENYNO, 0); } },
        { "creat", [](char *p) { return _long_creat(p, S_IREAD); }, [](const char *p) { return _creat(p, S_IREAD); } },
        { "fopen w", [&](char *p) { return stream_result(_long_fopen(p, (char *)"w")); },
          [&](const char *p) { return stream_result(fopen(p, "w")); } },
        { "fopen r", [&](char *p) { return stream_result(_long_fopen(p, (char *)"r")); },
          [&](const char *p) { return stream_result(fopen(p, "r")); } },
        { "fsopen a", [&](char *p) { return stream_result(_long__fsopen(p, (char *)"a", SH_DENYNO)); },
          [&](const char *p) { return stream_result(_fsopen(p, "a", SH_DENYNO)); } },
    };
    // Both signs of absence, seven calls and four targets give 56 comparisons. The targets are an
    // existing short name, a new short name, a new long name and the alias of a long one.
    for (bool carry : { true, false })
    for (const Call &call : calls) {
        for (const char *target : { "C:\\OLD.TXT", "C:\\NEWONE.TXT", "C:\\Brand New Long.txt", "C:\\EXISTI~1.TXT" }) {
            SetUp();
            dosemu_set_long_names(false);
            dosemu_set_absence_carry(carry);
            int by_layer = call.layer(name(target));
            // Everything to be compared is saved now, because the next SetUp() and the runtime
            // call replace errno and the disk.
            int layer_errno = errno;
            bool layer_made = dosemu_exists("NEWONE.TXT");
            std::string layer_old = dosemu_read_file("OLD.TXT");
            SetUp();
            int direct = call.runtime(target);
            // For open, sopen and creat these are raw descriptors, which this test leaves open.
            // They can be equal only if the SetUp() in between frees the first one.
            EXPECT_EQ(by_layer, direct) << call.label << " " << target;
            if (direct < 0) {
                EXPECT_EQ(layer_errno, errno) << call.label << " " << target;
            }
            // Equal results are not enough: the two runs must also agree on whether the new file
            // was made and on what is left in the old one.
            EXPECT_EQ(layer_made, dosemu_exists("NEWONE.TXT")) << call.label << " " << target;
            EXPECT_EQ(layer_old, dosemu_read_file("OLD.TXT")) << call.label << " " << target;
        }
    }
}

}  // namespace

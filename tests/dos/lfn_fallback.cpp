// The long-name layer on a DOS without long names (DOSBox answers every
// request of group 71h with AX = 7100h): each twin must give what its
// runtime function gives for the same arguments, and the searches must
// run through the runtime as the layer's records say.
//
// Run in a folder that holds A.TXT ("alpha\n"), B.TXT, C.DAT and the
// folder SUB; the program makes and removes its own scratch files. Writes
// one line per failed check and a summary; exit code 0 when all held.
#include "dos_runtime.h"
#include "longname.h"

// Each comparison adds one to checks, and each that differs adds one to failures; main turns
// failures into the exit code.
static int checks, failures;

static void fail_line(const char *what, long got, long want)
{
    failures++;
    printf("FAIL %s: got %ld, want %ld\n", what, got, want);
}

// Numbers of different types are compared as long, the result under test first and the reference
// second; the order only matters for the failure line.
static void same(const char *what, long got, long want)
{
    checks++;
    if (got != want)
        fail_line(what, got, want);
}

// Neither string may be null, since both go to strcmp; callers that can get a null pointer pass a
// substitute text such as "(null)".
static void same_text(const char *what, const char *got, const char *want)
{
    checks++;
    if (strcmp(got, want) != 0) {
        failures++;
        printf("FAIL %s: got \"%s\", want \"%s\"\n", what, got, want);
    }
}

// Any nonzero value counts as 1, so a failure always reads "got 0, want 1".
static void truth(const char *what, int ok)
{
    same(what, ok != 0, 1);
}

// The record-form pair against _dos_findfirst/_dos_findnext: the same
// entries in the same order, the same end code, and the layer's state.
static void record_search(const char *pattern, unsigned mask)
{
    struct find_t r;
    long_find_t l;
    unsigned rc = _dos_findfirst(pattern, mask, &r);
    int lc = _long_dos_findfirst((char *)pattern, mask, &l);
    same("findfirst result", lc, (long)rc);
    same("search state after a fallback", dos_find_handle, -2);
    // The loop overwrites rc, so whether the first call found something has to be kept here.
    int found = rc == 0;
    // Both searches advance in step. If one ends early, the "findnext result" check has already
    // recorded the difference when the loop stops.
    while (rc == 0 && lc == 0) {
        same_text("entry name", l.name, r.name);
        same("entry attributes", l.attrib, r.attrib);
        same("entry size", (long)l.size, (long)r.size);
        same("entry date", l.wr_date, r.wr_date);
        rc = _dos_findnext(&r);
        lc = _long_dos_findnext(&l);
        same("findnext result", lc, (long)rc);
    }
    if (!found) {
        // The fallback's search stays under way until a findnext ends it.
        same("search state after nothing found", dos_find_handle, -2);
        same("findnext after nothing found", _long_dos_findnext(&l), (long)_dos_findnext(&r));
    }
    same("search state at the end", dos_find_handle, -1);
    // Cleared so that EMFILE can only come from the findnext below, not from the call that ended
    // the search.
    errno = 0;
    same("findnext after the end", _long_dos_findnext(&l), -1);
    same("errno after the end", errno, EMFILE);
}

static void record_form(void)
{
    // SUB is a folder, so mask 0 does not find it, and NONE.* matches under no mask; these pairs
    // take the path where findfirst fails.
    const char *patterns[] = { "*.*", "*.TXT", "?.DAT", "SUB", "NONE.*" };
    const unsigned masks[] = { 0, _A_SUBDIR, _A_HIDDEN | _A_SYSTEM | _A_SUBDIR };
    for (const char *p : patterns)
        for (unsigned m : masks)
            record_search(p, m);
    // A new search replaces one under way.
    long_find_t l;
    struct find_t r;
    // This search is left after its first entry and its record is used again, so anything kept
    // from *.TXT would show in the name or the end compared below.
    _long_dos_findfirst((char *)"*.TXT", 0, &l);
    same("second findfirst", _long_dos_findfirst((char *)"*.DAT", 0, &l), 0);
    _dos_findfirst("*.DAT", 0, &r);
    same_text("second search's entry", l.name, r.name);
    same("second search ends", _long_dos_findnext(&l), (long)_dos_findnext(&r));
}

// What _long_findfirst's fallback must fill from a find_t.
static void expect_finddata(const _finddata_t *fd, const struct find_t *r)
{
    struct tm t;
    // mktime also reads tm_isdst; zero there means standard time.
    memset(&t, 0, sizeof t);
    // DOS counts years from 1980 and struct tm from 1900, and DOS months start at 1. For
    // 2001-02-03 the date word is 10819: 10819 >> 9 is 21, giving year 101; the month bits hold 2,
    // giving 1; the day is 3.
    t.tm_year = (r->wr_date >> 9) + 80;
    t.tm_mon = ((r->wr_date >> 5) & 15) - 1;
    t.tm_mday = r->wr_date & 31;
    t.tm_hour = r->wr_time >> 11;
    t.tm_min = (r->wr_time >> 5) & 63;
    // DOS keeps seconds in units of two, so 04:05:06 is stored with 3 in the low five bits and
    // comes back as 6.
    t.tm_sec = (r->wr_time & 31) * 2;
    uint32_t when = (uint32_t)mktime(&t);
    same_text("finddata name", fd->name, r->name);
    // The attribute byte is expected sign-extended to 16 bits: 0x20 stays 32, but 0x80 would
    // become -128.
    same("finddata attributes", fd->attrib, (int16_t)(int8_t)r->attrib);
    same("finddata size", (long)fd->size, (long)r->size);
    same("finddata write time", (long)fd->time_write, (long)when);
    // A find_t carries a single time stamp, so the access time has to equal the write time.
    same("finddata access time", (long)fd->time_access, (long)when);
}

// Checks the searches known by handle. Those run through the runtime are numbered from 65536 by
// slot, so the exact values expected here depend on no such search being open on entry.
static void handle_form(void)
{
    _finddata_t fd;
    struct find_t r;
    int32_t h = _long_findfirst((char *)"*.*", &fd);
    same("first runtime search handle", h, 65536);
    // 0x16 is hidden, system and subdirectory together; _long_findfirst takes no mask, so the
    // reference search has to ask for these itself.
    unsigned rc = _dos_findfirst("*.*", 0x16, &r);
    int lc = 0;
    while (rc == 0 && lc == 0) {
        expect_finddata(&fd, &r);
        rc = _dos_findnext(&r);
        lc = _long_findnext(h, &fd);
        // The runtime returns a DOS error code at the end, the handle form -1, so any nonzero rc
        // is mapped to -1.
        same("handle findnext result", lc, rc ? -1 : 0);
    }
    same("errno at the end of a runtime search", errno, ENOENT);
    // The first search has run out but was not closed, and it still holds its slot; only
    // _long_findclose gives that back, as the next checks show.
    int32_t h2 = _long_findfirst((char *)"*.TXT", &fd);
    same("second search takes the next slot", h2, 65537);
    same("close", _long_findclose(h), 0);
    same("a freed slot is taken again", _long_findfirst((char *)"C.DAT", &fd), 65536);
    _long_findclose(65536);
    _long_findclose(h2);

    // All slots are free again, so the eleven searches take slots 0 to 10. The last gets 65536 +
    // 10 = 65546 and no longer fits in a table of ten.
    int32_t many[11];
    for (int i = 0; i < 11; i++)
        many[i] = _long_findfirst((char *)"*.TXT", &fd);
    same("eleventh search", many[10], 65546);
    same("slot table grown by ten", find_slot_count, 20);
    // Growing the table must keep the position of searches already under way. many[0] delivered
    // its first entry when it was opened, so this call has to give the second, which the reference
    // reaches with a findfirst and one findnext.
    same("first search still works", _long_findnext(many[0], &fd), 0);
    _dos_findfirst("*.TXT", 0x16, &r);
    _dos_findnext(&r);
    same_text("first search's second entry", fd.name, r.name);
    for (int i = 0; i < 11; i++)
        _long_findclose(many[i]);

    // 65539 is slot 3, which the loop above has just freed.
    errno = 0;
    same("findnext on a free slot", _long_findnext(65539, &fd), -1);
    same("errno of a free slot", errno, EBADF);
    same("findclose on a free slot", _long_findclose(65539), -1);
    // Handles below 65536 belong to the long-name service, so 5 is not looked up in the slot
    // table.
    same("findclose of a service handle without the service", _long_findclose(5), -1);
    same("errno of that", errno, ENOENT);
    same("nothing found", _long_findfirst((char *)"NONE.*", &fd), -1);
    same("errno of nothing found", errno, ENOENT);
}

static void name_conversion(void)
{
    char name[] = "A.TXT";
    // The pointers are compared, not the text: an equal copy would fail.
    truth("_long_name gives its argument back", _long_name(name) == name);
    truth("_short_name gives its argument back", _short_name(name) == name);
}

// The runtime's result and errno for a call, to compare with the twin's.
struct outcome {
    long result;
    int err;
};

// errno is compared only when the runtime failed with -1, because a call that succeeds need not
// leave a meaningful value there.
static void same_outcome(const char *what, outcome twin, outcome runtime)
{
    same(what, twin.result, runtime.result);
    if (runtime.result == -1)
        same(what, twin.err, runtime.err);
}

// The call is evaluated as the argument, so it has finished by the time errno is read here.
static outcome outcome_after(long result)
{
    return outcome{ result, errno };
}

#define OUTCOME(call) outcome_after((errno = 0, (long)(call)))
// One call after the other, each with errno cleared first.
#define SAME_OUTCOME(what, twin, runtime)        \
    do {                                         \
        outcome twin_ = OUTCOME(twin);           \
        outcome runtime_ = OUTCOME(runtime);     \
        same_outcome(what, twin_, runtime_);     \
    } while (0)

// 0xffff is more than an attribute byte can hold, so a value that was never stored cannot pass for
// real attributes.
static unsigned attributes_of(const char *name)
{
    unsigned a = 0xffff;
    _dos_getfileattr(name, &a);
    return a;
}

// Creates the file or empties an existing one. Returns 0, or -1 when it could not be created or
// closed.
static int make_file(const char *name)
{
    int fd = _creat(name, S_IREAD | S_IWRITE);
    if (fd < 0)
        return -1;
    _write(fd, "scratch\n", 8);
    return _close(fd);
}

static void status_twins(void)
{
    // A file, a folder, a missing file and a path through a missing folder.
    const char *names[] = { "A.TXT", "SUB", "NONE.TXT", "NODIR\\X" };
    for (const char *n : names) {
        struct _stat a, b;
        // Both records start with the same bytes, so memcmp can cover padding and fields that
        // neither call fills; a byte that only one of them writes shows up, also after a failed
        // call.
        memset(&a, 0x55, sizeof a);
        memset(&b, 0x55, sizeof b);
        SAME_OUTCOME("_long_stat",
                 _long_stat((char *)n, &a),
                 _stat(n, &b));
        truth("_long_stat fills what _stat fills", memcmp(&a, &b, sizeof a) == 0);
        // Modes 0, 2, 4 and 6 ask for existence, writing, reading, and both.
        for (int mode = 0; mode <= 6; mode += 2)
            SAME_OUTCOME("_long_access",
                 _long_access((char *)n, mode),
                 _access(n, mode));
        unsigned x = 0x1234, y = 0x1234;
        same("_long__dos_getfileattr", _long__dos_getfileattr((char *)n, &x),
             (long)_dos_getfileattr(n, &y));
        same("attributes read", x, y);
    }
}

// Each twin works on T1.TMP and the runtime on T2.TMP, so neither sees the other's change. Both
// files are left in place for directory_twins.
static void attribute_twins(void)
{
    make_file("T1.TMP");
    make_file("T2.TMP");
    same("_long__dos_setfileattr", _long__dos_setfileattr((char *)"T1.TMP", _A_RDONLY),
         (long)_dos_setfileattr("T2.TMP", _A_RDONLY));
    same("attributes set", attributes_of("T1.TMP"), attributes_of("T2.TMP"));
    SAME_OUTCOME("_long_access of a read-only file",
                 _long_access((char *)"T1.TMP", 2),
                 _access("T2.TMP", 2));
    same("_long_chmod", _long_chmod((char *)"T1.TMP", S_IREAD | S_IWRITE), _chmod("T2.TMP", S_IREAD | S_IWRITE));
    same("attributes after chmod", attributes_of("T1.TMP"), attributes_of("T2.TMP"));
    same("_long_chmod to read-only", _long_chmod((char *)"T1.TMP", S_IREAD), _chmod("T2.TMP", S_IREAD));
    same("read-only after chmod", attributes_of("T1.TMP"), attributes_of("T2.TMP"));
    // Made writable through the runtime whatever the twin did, because DOS refuses to delete a
    // read-only file and both are removed later.
    _chmod("T1.TMP", S_IREAD | S_IWRITE);
    _chmod("T2.TMP", S_IREAD | S_IWRITE);
    SAME_OUTCOME("_long__dos_setfileattr of a missing file",
                 _long__dos_setfileattr((char *)"NONE.TMP", 0),
                 _dos_setfileattr("NONE.TMP", 0));

    // 2001-02-03 04:05:06 UTC.
    struct _utimbuf when = { 3190248306u, 3190248306u };
    same("_long_utime", _long_utime((char *)"T1.TMP", &when), _utime("T2.TMP", &when));
    struct _stat a, b;
    _stat("T1.TMP", &a);
    _stat("T2.TMP", &b);
    // DOSBox answers function 5701h without setting the time, so only the
    // two results can be compared here.
    same("time after utime", (long)a.st_mtime, (long)b.st_mtime);
    SAME_OUTCOME("_long_utime of a missing file",
                 _long_utime((char *)"NONE.TMP", &when),
                 _utime("NONE.TMP", &when));
}

// DOS function 47h for the current drive (DL = 0). It writes up to 64 bytes, without drive letter
// or leading backslash, so the root gives an empty string. Only the offset of out is passed; the
// buffer must lie in the segment that DS holds.
static void current_directory(char *out)
{
    union REGS r;
    memset(&r, 0, sizeof r);
    r.h.ah = 0x47;
    r.h.dl = 0;
    r.x.si = FP_OFF(out);
    _int86(0x21, &r, &r);
}

static void directory_twins(void)
{
    char before[80], twin[80], runtime[80];
    current_directory(before);
    same("_long_chdir", _long_chdir((char *)"SUB"), 0);
    current_directory(twin);
    // Going back up lets the runtime's _chdir start from the same folder as the twin did.
    _chdir("..");
    same("_chdir", _chdir("SUB"), 0);
    current_directory(runtime);
    _chdir("..");
    same_text("directory after chdir", twin, runtime);
    SAME_OUTCOME("_long_chdir to a missing folder",
                 _long_chdir((char *)"NODIR"),
                 _chdir("NODIR"));
    // A failed change must leave the current folder alone; comparing with the folder on entry also
    // shows that both steps back up worked.
    current_directory(twin);
    same_text("directory stays", twin, before);

    same("_long_mkdir", _long_mkdir((char *)"NEW1"), _mkdir("NEW2"));
    same("made folders alike", attributes_of("NEW1"), attributes_of("NEW2"));
    SAME_OUTCOME("_long_mkdir of an existing folder",
                 _long_mkdir((char *)"NEW1"),
                 _mkdir("NEW2"));
    same("_long_rmdir", _long_rmdir((char *)"NEW1"), _rmdir("NEW2"));
    SAME_OUTCOME("_long_rmdir of a missing folder",
                 _long_rmdir((char *)"NEW1"),
                 _rmdir("NEW2"));

    // Needs T1.TMP and T2.TMP from attribute_twins. Once they are renamed the old names are gone,
    // which sets up the missing-file case below; the removals work the same way.
    same("_long_rename", _long_rename((char *)"T1.TMP", (char *)"R1.TMP"), rename("T2.TMP", "R2.TMP"));
    same("renamed file is there", _access("R1.TMP", 0), _access("R2.TMP", 0));
    SAME_OUTCOME("_long_rename of a missing file",
                 _long_rename((char *)"T1.TMP", (char *)"Q1.TMP"),
                 rename("T2.TMP", "Q2.TMP"));
    same("_long_remove", _long_remove((char *)"R1.TMP"), remove("R2.TMP"));
    SAME_OUTCOME("_long_remove of a missing file",
                 _long_remove((char *)"R1.TMP"),
                 remove("R2.TMP"));
}

// Takes over fd and closes it. Reads at most n - 1 bytes to leave room for the NUL, and returns
// the count, or -1 for a failed open or read.
static long read_all(int fd, char *buf, unsigned n)
{
    if (fd < 0)
        return -1;
    long got = _read(fd, buf, n - 1);
    buf[got > 0 ? got : 0] = '\0';
    _close(fd);
    return got;
}

static void open_twins(void)
{
    char a[32], b[32];
    const int flags[] = { O_RDONLY, O_RDONLY | O_BINARY, O_RDWR };
    for (int f : flags) {
        same("_long_open", read_all(_long_open((char *)"A.TXT", f, 0), a, sizeof a),
             read_all(_open("A.TXT", f), b, sizeof b));
        same_text("bytes read", a, b);
        same("_long_sopen", read_all(_long_sopen((char *)"A.TXT", f, SH_DENYNO, 0), a, sizeof a),
             read_all(_sopen("A.TXT", f, SH_DENYNO), b, sizeof b));
        same_text("bytes read", a, b);
    }
    SAME_OUTCOME("_long_open of a missing file",
                 _long_open((char *)"NONE.TXT", O_RDONLY, 0),
                 _open("NONE.TXT", O_RDONLY));
    SAME_OUTCOME("_long_open with O_EXCL of an existing file",
                 _long_open((char *)"A.TXT", O_CREAT | O_EXCL | O_WRONLY, S_IREAD | S_IWRITE),
                 _open("A.TXT", O_CREAT | O_EXCL | O_WRONLY, S_IREAD | S_IWRITE));

    // O_EXCL makes these calls fail if the files exist, so N1.TMP and N2.TMP must be absent at the
    // start; they are removed at the end.
    int x = _long_open((char *)"N1.TMP", O_CREAT | O_EXCL | O_WRONLY, S_IREAD | S_IWRITE);
    int y = _open("N2.TMP", O_CREAT | O_EXCL | O_WRONLY, S_IREAD | S_IWRITE);
    // The two handles are open at the same time and so have different numbers; only their validity
    // can be compared.
    truth("_long_open creates", x >= 0 && y >= 0);
    _close(x);
    _close(y);
    same("created alike", _access("N1.TMP", 0), _access("N2.TMP", 0));
    x = _long_creat((char *)"N1.TMP", S_IREAD | S_IWRITE);
    y = _creat("N2.TMP", S_IREAD | S_IWRITE);
    truth("_long_creat truncates an existing file", x >= 0 && y >= 0);
    _close(x);
    _close(y);
    same("_long_creat of a read-only file", _long_creat((char *)"N1.TMP", S_IREAD) >= 0,
         _creat("N2.TMP", S_IREAD) >= 0);
    _chmod("N1.TMP", S_IREAD | S_IWRITE);
    _chmod("N2.TMP", S_IREAD | S_IWRITE);
    remove("N1.TMP");
    remove("N2.TMP");
}

// Takes over fp and closes it. A missing stream or an empty read gives a fixed text instead of
// null, so the result can go straight to same_text.
static const char *first_line(FILE *fp, char *buf, int n)
{
    if (!fp)
        return "(no stream)";
    const char *got = fgets(buf, n, fp) ? buf : "(nothing read)";
    fclose(fp);
    return got;
}

static void stream_twins(void)
{
    char a[32], b[32];
    same_text("_long_fopen", first_line(_long_fopen((char *)"A.TXT", (char *)"r"), a, sizeof a),
              first_line(fopen("A.TXT", "r"), b, sizeof b));
    same_text("_long__fsopen", first_line(_long__fsopen((char *)"A.TXT", (char *)"r", SH_DENYWR), a, sizeof a),
              first_line(_fsopen("A.TXT", "r", SH_DENYWR), b, sizeof b));
    // The streams start on another file than the one compared. freopen closes what it is given, so
    // p and q need no fclose of their own.
    FILE *p = fopen("B.TXT", "r");
    FILE *q = fopen("B.TXT", "r");
    same_text("_long_freopen", first_line(_long_freopen((char *)"A.TXT", (char *)"r", p), a, sizeof a),
              first_line(freopen("A.TXT", "r", q), b, sizeof b));
    // Stream pointers would never be equal, so they become 1 or -1; -1 is also the value that
    // makes same_outcome compare errno.
    SAME_OUTCOME("_long_fopen of a missing file",
                 _long_fopen((char *)"NONE.TXT", (char *)"r") ? 1 : -1,
                 fopen("NONE.TXT", "r") ? 1 : -1);

    FILE *w1 = _long_fopen((char *)"W1.TMP", (char *)"w");
    FILE *w2 = fopen("W2.TMP", "w");
    truth("_long_fopen for writing", w1 && w2);
    if (w1 && w2) {
        fputs("written\n", w1);
        fputs("written\n", w2);
        fclose(w1);
        fclose(w2);
    }
    // The sizes are read after fclose, when the buffered text has reached the files.
    struct _stat s1, s2;
    same("written alike", _stat("W1.TMP", &s1), _stat("W2.TMP", &s2));
    same("sizes", s1.st_size, s2.st_size);
    remove("W1.TMP");
    remove("W2.TMP");
}

static void getdcwd_twins(void)
{
    char here[80], expect[90], buf[300];
    current_directory(here);
    union REGS r;
    memset(&r, 0, sizeof r);
    r.h.ah = 0x19;
    _int86(0x21, &r, &r);
    // Function 19h returns the drive in AL with 0 for A, so 2 gives 'C'. The path from function
    // 47h has no leading backslash, so it is added here.
    sprintf(expect, "%c:\\%s", 'A' + r.h.al, here);
    char *got = _long__getdcwd(0, buf, sizeof buf);
    same_text("_long__getdcwd", got ? got : "(null)", expect);
    // A null buffer asks for a new block, which the caller has to free.
    char *made = _long__getdcwd(0, 0, 10);
    same_text("_long__getdcwd into a new block", made ? made : "(null)", expect);
    free(made);
    errno = 0;
    // The size equals the length of the path without its NUL, so it is one byte short: "C:\" has 3
    // characters and needs 4.
    truth("_long__getdcwd with a buffer too small", !_long__getdcwd(0, buf, (int)strlen(expect)));
    same("errno of that", errno, ERANGE);
    same("_long_getcurdir", _long_getcurdir(0, buf), 0);
    same_text("_long_getcurdir drops the drive", buf, here);
}

static void volume_information(void)
{
    // The starting values differ from the expected ones, flags above all, so an output left
    // unwritten is noticed.
    uint16_t maxname = 1, maxpath = 1, flags = 1;
    char fs[8] = "xxxxxxx";
    same("_GetVolumeInformation", _GetVolumeInformation((char *)"C:\\", &maxname, &maxpath, &flags, fs, 8), 0);
    // 12 is the length of an 8.3 name: 8 + 1 + 3.
    same("longest name", maxname, 12);
    same("longest path", maxpath, 61);
    same("flags", flags, 0);
    same_text("file system", fs, "FAT");
    strcpy(fs, "xxxxxxx");
    // "FAT" needs 4 bytes with its NUL. With 3 the result has to be an empty string, not a
    // shortened name.
    _GetVolumeInformation((char *)"C:\\", &maxname, &maxpath, &flags, fs, 3);
    same_text("file system in a small buffer", fs, "");
    strcpy(fs, "xxxxxxx");
    // With size 0 not even a NUL may be written, so the filling has to survive.
    _GetVolumeInformation((char *)"C:\\", &maxname, &maxpath, &flags, fs, 0);
    same_text("file system in no buffer", fs, "xxxxxxx");
}

int main(void)
{
    // The order matters: the searches run before any scratch file is made, and directory_twins
    // uses up the files that attribute_twins leaves.
    record_form();
    handle_form();
    name_conversion();
    status_twins();
    attribute_twins();
    directory_twins();
    open_twins();
    stream_twins();
    getdcwd_twins();
    volume_information();
    printf("%d checks, %d failed\n", checks, failures);
    // The count itself is not returned, since a DOS exit code is one byte and 256 failures would
    // read as 0.
    return failures ? 1 : 0;
}

// Directory searches: the record form and its dos_find_handle states, the
// handle form with its slots, and what reaches the service.
#include "fixture.h"

namespace {

// Drives both search interfaces and checks the entries they return, the requests they cause and
// what they leave open. The record form keeps its state in the global dos_find_handle: -1 for no
// search, -2 for a search run by the runtime, otherwise the service's handle. The handle form
// returns the service's handle as it is, in the range 0 to FFFFh, or 65536 plus an index into
// find_slots for a runtime search, so the number alone tells which side owns it. The files made
// here are expected back in the order of their creation.
class SearchTest : public DosTest {
protected:
    void SetUp() override
    {
        DosTest::SetUp();
        ASSERT_TRUE(dosemu_make_file("alpha.txt", "a"));
        ASSERT_TRUE(dosemu_make_file("Beta Long Name.txt", "bb"));
        ASSERT_TRUE(dosemu_make_file("gamma.dat", "ccc"));
    }
    void runtime_search_runs_whatever_it_finds();
};

std::vector<std::string> record_search(char *pattern, unsigned attrib)
{
    std::vector<std::string> names;
    long_find_t record;

    // Stops at any nonzero result, since the end is -1 from a service search but 12h from a
    // runtime one. No close is needed: reaching the end finishes the search.
    for (int r = _long_dos_findfirst(pattern, attrib, &record); r == 0; r = _long_dos_findnext(&record))
        names.push_back(record.name);
    return names;
}

// Unlike the record form, a handle stays open after its last entry and has to be closed. The first
// entry comes with the handle, which is why the loop stores a name before asking for the next one.
std::vector<std::string> handle_search(char *pattern)
{
    std::vector<std::string> names;
    _finddata_t fd;
    int32_t h = _long_findfirst(pattern, &fd);

    // Compared with -1 exactly, the one value that means failure here.
    if (h == -1)
        return names;
    do
        names.push_back(fd.name);
    while (_long_findnext(h, &fd) == 0);
    EXPECT_EQ(_long_findclose(h), 0);
    return names;
}

using Names = std::vector<std::string>;

TEST_F(SearchTest, RecordFormYieldsLongNamesWithTheServiceAndShortNamesWithout)
{
    EXPECT_EQ(record_search(name("*.txt"), 0), (Names{ "alpha.txt", "Beta Long Name.txt" }));
    EXPECT_EQ(dosemu_open_searches(), 0) << "the end of the entries ends the search";
    dosemu_set_long_names(false);
    EXPECT_EQ(record_search(name("*.txt"), 0), (Names{ "ALPHA.TXT", "BETALO~1.TXT" }));
    EXPECT_EQ(record_search(name("C:\\*.*"), 0), (Names{ "ALPHA.TXT", "BETALO~1.TXT", "GAMMA.DAT" }));
}

TEST_F(SearchTest, RecordFormAsksWithDosTimesAndTheLowByteOfTheMask)
{
    long_find_t record;
    union REGS r;
    struct SREGS s;
    char *pattern = name("*.txt");

    // Bits above the low byte of the mask must not reach CH: 0x116 goes out as CL = 16h with CH =
    // 0.
    ASSERT_EQ(_long_dos_findfirst(pattern, 0x116, &record), 0);
    ASSERT_TRUE(dosemu_last_request(0x714E, &r, &s));
    EXPECT_EQ(r.h.cl, 0x16);
    EXPECT_EQ(r.h.ch, 0);
    EXPECT_EQ(r.x.si, 1);
    EXPECT_EQ(s.ds, dosemu_segment_of(pattern));
    EXPECT_EQ(r.x.dx, dosemu_offset_of(pattern));
    ASSERT_EQ(_long_dos_findnext(&record), 0);
    ASSERT_TRUE(dosemu_last_request(0x714F, &r, &s));
    // BX has 16 bits while dos_find_handle is wider, hence the cast before comparing.
    EXPECT_EQ(r.x.bx, (uint16_t)dos_find_handle);
    EXPECT_EQ(r.x.si, 1);
}

TEST_F(SearchTest, RecordFormFillsFromDosTimesAndLeavesReservedAlone)
{
    long_find_t record;

    _timezone = -3600;
    dosemu_set_attrib("Beta Long Name.txt", 0xA1);
    dosemu_set_times("Beta Long Name.txt", 0, 0, file_time(2001, 9, 8, 7, 6, 4));
    // Filled with a pattern first, so that any write to the reserved bytes can be seen at the end.
    memset(&record, 0x5A, sizeof record);
    ASSERT_EQ(_long_dos_findfirst(name("beta*"), 0, &record), 0);
    EXPECT_EQ(+record.attrib, 0x21) << "bit 80h is masked off";
    // Local time is an hour ahead of UTC.
    EXPECT_EQ(+record.wr_date, (21 << 9) | (9 << 5) | 8);
    EXPECT_EQ(+record.wr_time, (8 << 11) | (6 << 5) | 2);
    EXPECT_EQ(+record.size, 2u);
    EXPECT_STREQ(record.name, "Beta Long Name.txt");
    for (char c : record.reserved)
        EXPECT_EQ(c, 0x5A);
}

// The rows of the dos_find_handle state table, one scenario each.
TEST_F(SearchTest, ServiceSearchTakesTheHandleAndKeepsItWhileEntriesCome)
{
    long_find_t record;

    dosemu_set_next_find_handle(0x8123);  // a handle with its top bit set stays positive
    ASSERT_EQ(_long_dos_findfirst(name("*.*"), 0, &record), 0);
    EXPECT_EQ(dos_find_handle, 0x8123);
    ASSERT_EQ(_long_dos_findnext(&record), 0);
    EXPECT_EQ(dos_find_handle, 0x8123);
}

TEST_F(SearchTest, ServiceFindingNothingLeavesNoSearch)
{
    long_find_t record;

    EXPECT_EQ(_long_dos_findfirst(name("*.none"), 0, &record), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(dos_find_handle, -1);
}

TEST_F(SearchTest, LastEntryEndsTheServiceSearchAndLaterCallsFailAtOnce)
{
    long_find_t record;
    union REGS r;

    ASSERT_EQ(_long_dos_findfirst(name("gamma.dat"), 0, &record), 0);
    // Saved now because the failing call below sets the global back to -1, and the close request
    // must be checked against the old value.
    int32_t handle = dos_find_handle;
    EXPECT_EQ(_long_dos_findnext(&record), -1);
    EXPECT_EQ(errno, EMFILE);
    EXPECT_EQ(dos_find_handle, -1);
    EXPECT_EQ(dosemu_requests(0x71A1), 1u);
    ASSERT_TRUE(dosemu_last_request(0x71A1, &r, nullptr));
    EXPECT_EQ(r.x.bx, (uint16_t)handle);
    EXPECT_EQ(dosemu_open_searches(), 0);

    unsigned before = dosemu_total_requests();
    // Clearing errno each time shows that every repeated call sets it anew instead of leaving the
    // earlier value.
    for (int i = 0; i < 3; i++) {
        errno = 0;
        EXPECT_EQ(_long_dos_findnext(&record), -1);
        EXPECT_EQ(errno, 24);
    }
    EXPECT_EQ(dosemu_total_requests(), before) << "no request without a search";
}

TEST_F(SearchTest, FindNextWithoutAnySearchFailsWithoutARequest)
{
    long_find_t record;

    EXPECT_EQ(_long_dos_findnext(&record), -1);
    EXPECT_EQ(errno, EMFILE);
    EXPECT_EQ(dosemu_total_requests(), 0u);
}

TEST_F(SearchTest, FailingFindNextEndsTheServiceSearch)
{
    long_find_t record;

    ASSERT_EQ(_long_dos_findfirst(name("*.*"), 0, &record), 0);
    // The search is still closed after the failure, and the 06h of the failed step must survive
    // that successful close in _doserrno.
    dosemu_fail_service(0x714F, 0x06);
    EXPECT_EQ(_long_dos_findnext(&record), -1);
    EXPECT_EQ(errno, EMFILE);
    EXPECT_EQ(_doserrno, 0x06);
    EXPECT_EQ(dos_find_handle, -1);
    EXPECT_EQ(dosemu_open_searches(), 0);
}

// There is one dos_find_handle for all record searches, so starting a second must close the first,
// or its handle would be lost and stay open in the service.
TEST_F(SearchTest, NewSearchEndsTheOpenOneAndFindNextGoesOnWithTheNew)
{
    long_find_t record;

    ASSERT_EQ(_long_dos_findfirst(name("*.txt"), 0, &record), 0);
    int32_t first = dos_find_handle;
    ASSERT_EQ(_long_dos_findfirst(name("*.dat"), 0, &record), 0);
    union REGS r;
    ASSERT_TRUE(dosemu_last_request(0x71A1, &r, nullptr));
    EXPECT_EQ(r.x.bx, (uint16_t)first);
    EXPECT_EQ(dosemu_open_searches(), 1);
    EXPECT_STREQ(record.name, "gamma.dat");
    // gamma.dat is the sole .dat file, so the new search is already at its end; an entry here
    // would have to come from the old one.
    EXPECT_EQ(_long_dos_findnext(&record), -1) << "the .txt search is gone";
}

TEST_F(SearchTest, NewSearchAfterAFailedOneMakesNoCloseRequest)
{
    long_find_t record;

    EXPECT_EQ(_long_dos_findfirst(name("*.none"), 0, &record), -1);
    ASSERT_EQ(_long_dos_findfirst(name("*.txt"), 0, &record), 0);
    // The failed search left dos_find_handle at -1, so there was nothing to close.
    EXPECT_EQ(dosemu_requests(0x71A1), 0u);
}

TEST_F(SearchTest, WithoutTheServiceTheRuntimeSearchRunsWhateverItFinds)
{
    for (bool carry : { true, false }) {
        SetUp();
        dosemu_set_long_names(false);
        dosemu_set_absence_carry(carry);
        runtime_search_runs_whatever_it_finds();
    }
}

// A runtime search that finds nothing still leaves -2, as seen after the first call. The next
// search then yields two entries, reports 12h at its end and resets the state to -1. From there
// the layer answers by itself with -1 and EMFILE, no longer with the runtime's code.
void SearchTest::runtime_search_runs_whatever_it_finds()
{
    long_find_t record;

    EXPECT_EQ(_long_dos_findfirst(name("*.none"), 0, &record), 0x12) << "the runtime's code, not -1";
    EXPECT_EQ(dos_find_handle, -2);
    ASSERT_EQ(_long_dos_findfirst(name("*.txt"), 0, &record), 0);
    EXPECT_EQ(dos_find_handle, -2);
    EXPECT_STREQ(record.name, "ALPHA.TXT");
    ASSERT_EQ(_long_dos_findnext(&record), 0);
    EXPECT_EQ(dos_find_handle, -2);
    EXPECT_EQ(_long_dos_findnext(&record), 0x12);
    EXPECT_EQ(dos_find_handle, -1);
    EXPECT_EQ(_long_dos_findnext(&record), -1);
    EXPECT_EQ(errno, EMFILE);
}

TEST_F(SearchTest, RuntimeSearchFillsTheRecordAsTheRuntimeDoes)
{
    long_find_t through_layer, direct;

    dosemu_set_long_names(false);
    // Both records are cleared so that bytes neither search writes, such as those after a short
    // name's end, compare equal.
    memset(&through_layer, 0, sizeof through_layer);
    memset(&direct, 0, sizeof direct);
    ASSERT_EQ(_long_dos_findfirst(name("BETA*.*"), 0, &through_layer), 0);
    ASSERT_EQ(_dos_findfirst("BETA*.*", 0, (struct find_t *)&direct), 0u);
    // Compares 22 bytes from attrib on: 1 for the attribute, 2 each for time and date, 4 for the
    // size and 13 for the name. The 21 reserved bytes in front are left out, as they hold each
    // search's own position.
    EXPECT_EQ(memcmp(&through_layer.attrib, &direct.attrib, 43 - 21), 0);
    EXPECT_STREQ(through_layer.name, "BETALO~1.TXT");
}

// Handle form.

class HandleSearch : public EveryMode {
protected:
    void SetUp() override
    {
        EveryMode::SetUp();
        ASSERT_TRUE(dosemu_make_file("Visible Long.txt", "1"));
        ASSERT_TRUE(dosemu_make_file("hidden.txt", "22"));
        ASSERT_TRUE(dosemu_make_file("system.txt", "333"));
        // A directory with a .txt ending, so the same pattern that finds the files can find it
        // too.
        ASSERT_TRUE(dosemu_make_dir("Sub Dir.txt"));
        // 20h is the archive bit; 02h added to it hides the file, and 04h in the next line marks
        // it as a system file.
        dosemu_set_attrib("hidden.txt", 0x22);
        dosemu_set_attrib("system.txt", 0x24);
    }
    std::string shown(const char *long_name, const char *alias) const { return lfn() ? long_name : alias; }
};

TEST_P(HandleSearch, FindsHiddenSystemAndDirectoryEntries)
{
    EXPECT_EQ(handle_search(name("*.txt")),
              (Names{ shown("Visible Long.txt", "VISIBL~1.TXT"), shown("hidden.txt", "HIDDEN.TXT"),
                      shown("system.txt", "SYSTEM.TXT"), shown("Sub Dir.txt", "SUBDIR~1.TXT") }));
    EXPECT_EQ(dosemu_open_searches(), 0);
    // Without the service the first search allocates the slot table, which outlives the closed
    // search. Service searches allocate nothing.
    EXPECT_EQ(dosemu_heap_blocks(), lfn() ? 0 : 1) << "only the slot table stays";
}

TEST_P(HandleSearch, NothingFoundIsENOENTAndLeavesNothingBehind)
{
    _finddata_t fd;

    EXPECT_EQ(_long_findfirst(name("*.none"), &fd), -1);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(dosemu_open_searches(), 0);
    if (!lfn()) {
        // One block is the table. A second would be the record of the search that failed, still
        // held by a slot.
        EXPECT_EQ(dosemu_heap_blocks(), 1) << "the slot record is released";
        EXPECT_EQ(find_slots[0], nullptr);
    }
}

TEST_P(HandleSearch, EndOfEntriesIsENOENTAndTheSearchStaysUntilClosed)
{
    _finddata_t fd;
    int32_t h = _long_findfirst(name("hidden.txt"), &fd);

    ASSERT_NE(h, -1);
    EXPECT_EQ(_long_findnext(h, &fd), -1);
    EXPECT_EQ(errno, ENOENT);
    // Asking again after the end fails in the same way and doesn't release the search. That is
    // left to the close below, in contrast to the record form.
    EXPECT_EQ(_long_findnext(h, &fd), -1);
    if (lfn())
        EXPECT_EQ(dosemu_open_searches(), 1);
    else
        EXPECT_NE(find_slots[h - 65536], nullptr);
    EXPECT_EQ(_long_findclose(h), 0);
    EXPECT_EQ(dosemu_open_searches(), 0);
    EXPECT_EQ(dosemu_heap_blocks(), lfn() ? 0 : 1);
}

TEST_P(HandleSearch, AttributeBit80IsMaskedByTheServiceAndSpreadByTheRuntime)
{
    _finddata_t fd;

    dosemu_set_attrib("Visible Long.txt", 0xA1);
    // This pattern fits both the long name and the alias VISIBL~1.TXT, so it serves all the modes.
    int32_t h = _long_findfirst(name("VISIBL*.*"), &fd);
    ASSERT_NE(h, -1);
    // The service path drops bit 80h, so A1h gives 21h. The runtime path widens the byte as a
    // signed value, so the set top bit fills the upper byte and gives FFA1h.
    EXPECT_EQ(+fd.attrib, lfn() ? 0x21 : 0xFFA1);
    _long_findclose(h);
}

TEST_P(HandleSearch, NegativeHandleCloseIsEBADFWithoutARequest)
{
    // The low 16 bits of these values would pass for service handles, FFFFh for -1 and 0 for
    // -65536, so the sign has to be tested before the handle is cut down to BX.
    for (int32_t h : { -1, -2, -65536, INT32_MIN }) {
        unsigned before = dosemu_total_requests();
        errno = 0;
        EXPECT_EQ(_long_findclose(h), -1) << h;
        EXPECT_EQ(errno, EBADF);
        EXPECT_EQ(dosemu_total_requests(), before);
    }
}

TEST_P(HandleSearch, HandlesNamingNoSlotInUseAreEBADF)
{
    _finddata_t fd;
    int32_t h[5];

    set_mode(false);  // slots exist only for runtime searches
    // Five searches take slots 0 to 4 of a table of ten, which leaves free slots as well as
    // indexes outside the table to try.
    for (int i = 0; i < 5; i++)
        ASSERT_EQ(h[i] = _long_findfirst(name("*.txt"), &fd), 65536 + i);
    ASSERT_EQ(_long_findclose(h[3]), 0);
    // Back to the mode under test: handles from 65536 up belong to the slots even while the
    // service is present, and so cause no request.
    set_mode(lfn());
    // Slot 3 freed, 9 free in a table of 10, 10 past its end, FFFFh a negative index.
    for (int32_t bad : { 65539, 65536 + 9, 65536 + 10, 65536 + 0xFFFF, 65536 + 0x8000 }) {
        unsigned before = dosemu_total_requests();
        errno = 0;
        EXPECT_EQ(_long_findnext(bad, &fd), -1) << bad;
        EXPECT_EQ(errno, EBADF);
        errno = 0;
        EXPECT_EQ(_long_findclose(bad), -1) << bad;
        EXPECT_EQ(errno, EBADF);
        EXPECT_EQ(dosemu_total_requests(), before) << bad;
    }
    EXPECT_EQ(_long_findnext(h[4], &fd), 0) << "the others go on";
}

INSTANTIATE_TEST_SUITE_P(Modes, HandleSearch, ::testing::ValuesIn(every_mode), mode_name);

TEST_F(SearchTest, ServiceSearchHandsBackTheServiceHandleUnchanged)
{
    _finddata_t fd;
    union REGS r;

    // Values with the top bit set must not be sign-extended: FFFFh has to come back as 65535,
    // since -1 would read as a failed search.
    for (uint16_t handle : { 0x0001, 0x7FFF, 0x8000, 0xFFFF }) {
        dosemu_set_next_find_handle(handle);
        int32_t h = _long_findfirst(name("*.txt"), &fd);
        EXPECT_EQ(h, handle);
        ASSERT_TRUE(dosemu_last_request(0x714E, &r, nullptr));
        EXPECT_EQ(r.h.cl, 0x16);
        EXPECT_EQ(r.h.ch, 0);
        EXPECT_EQ(r.x.si, 0) << "64-bit file times";
        ASSERT_EQ(_long_findnext(h, &fd), 0);
        ASSERT_TRUE(dosemu_last_request(0x714F, &r, nullptr));
        EXPECT_EQ(r.x.bx, handle);
        EXPECT_EQ(r.x.si, 0);
        EXPECT_EQ(_long_findclose(h), 0);
        ASSERT_TRUE(dosemu_last_request(0x71A1, &r, nullptr));
        EXPECT_EQ(r.x.bx, handle);
    }
    EXPECT_EQ(dosemu_open_searches(), 0);
    EXPECT_EQ(find_slot_count, 0) << "no slot for service searches";
}

TEST_F(SearchTest, ServiceSearchConvertsTheThreeFileTimes)
{
    _finddata_t fd;

    _timezone = 18000;
    // The expected values are 2209078800 plus _timezone plus the Unix seconds of each time, which
    // are 0, 946684799 and 2147483648 here.
    dosemu_set_times("gamma.dat", file_time(1970, 1, 1, 0, 0, 0), file_time(1999, 12, 31, 23, 59, 59),
                     file_time(2038, 1, 19, 3, 14, 8));
    int32_t h = _long_findfirst(name("gamma.dat"), &fd);
    ASSERT_NE(h, -1);
    EXPECT_EQ(+fd.time_create, 2209078800u + 18000);
    EXPECT_EQ(+fd.time_access, 2209078800u + 18000 + 946684799u);
    // This sum passes 32 bits and wraps: 4356580448 - 4294967296 = 61613152. The unsigned literals
    // make the expectation wrap in the same way as the field.
    EXPECT_EQ(+fd.time_write, 2209078800u + 18000 + 2147483648u);
    EXPECT_EQ(+fd.size, 3u);
    _long_findclose(h);
}

TEST_F(SearchTest, RuntimeSearchGivesMktimeOfTheDosTimeToAllThree)
{
    _finddata_t fd;

    dosemu_set_long_names(false);
    _timezone = -3600;
    // Creation and access times are set to 0 on purpose: all three results below must still come
    // from the write time.
    dosemu_set_times("gamma.dat", 0, 0, file_time(2001, 9, 8, 7, 6, 4));
    int32_t h = _long_findfirst(name("GAMMA.DAT"), &fd);
    ASSERT_EQ(h, 65536);
    // Written as 08:06:04 local, an hour ahead of UTC: the UTC instant again.
    uint32_t expected = 2209075200u + 999932764u;
    EXPECT_EQ(+fd.time_write, expected);
    EXPECT_EQ(+fd.time_access, expected);
    EXPECT_EQ(+fd.time_create, expected);
    EXPECT_STREQ(fd.name, "GAMMA.DAT");
}

TEST_F(SearchTest, SlotsAreTakenLowestFirstAndReused)
{
    _finddata_t fd;

    dosemu_set_long_names(false);
    EXPECT_EQ(_long_findfirst(name("*.*"), &fd), 65536);
    EXPECT_EQ(_long_findfirst(name("*.*"), &fd), 65537);
    EXPECT_EQ(_long_findfirst(name("*.*"), &fd), 65538);
    // Frees a slot in the middle. The next search must take that gap, and the one after it goes on
    // at 65539, behind the slots in use.
    EXPECT_EQ(_long_findclose(65537), 0);
    EXPECT_EQ(_long_findfirst(name("*.*"), &fd), 65537);
    EXPECT_EQ(_long_findfirst(name("*.*"), &fd), 65539);
    EXPECT_EQ(dosemu_block_size(find_slots[0]), 44u);
}

TEST_F(SearchTest, EleventhRuntimeSearchGrowsTheSlotsToTwenty)
{
    _finddata_t fd;
    int32_t h[11];

    dosemu_set_long_names(false);
    for (int i = 0; i < 11; i++) {
        h[i] = _long_findfirst(name("*.*"), &fd);
        ASSERT_EQ(h[i], 65536 + i);
        // The table starts with ten slots on the first search and is replaced by one of twenty
        // when the eleventh finds none free.
        EXPECT_EQ(find_slot_count, i < 10 ? 10 : 20);
        EXPECT_STREQ(fd.name, "ALPHA.TXT");
    }
    EXPECT_EQ(dosemu_block_size(find_slots), 20 * sizeof *find_slots);
    // Eleven search records and the new table make twelve.
    EXPECT_EQ(dosemu_heap_blocks(), 12) << "the old table is released";
    for (int i = 0; i < 11; i++) {
        // The searches run side by side, each at its own position. All must move to their second
        // entry, which also shows that the ten older records were carried over into the larger
        // table.
        ASSERT_EQ(_long_findnext(h[i], &fd), 0) << i;
        EXPECT_STREQ(fd.name, "BETALO~1.TXT");
    }
    for (int i = 0; i < 11; i++)
        EXPECT_EQ(_long_findclose(h[i]), 0);
    EXPECT_EQ(find_slot_count, 20) << "the table never shrinks";
    EXPECT_EQ(dosemu_heap_blocks(), 1);
}

TEST_F(SearchTest, NoMemoryForTheTableOrTheRecordIsENOMEM)
{
    _finddata_t fd;

    dosemu_set_long_names(false);
    // The argument is the number of allocations that still succeed. With 0 the table itself fails;
    // with 1 further down, the table is made and the record for its first slot fails.
    dosemu_heap_fail_after(0);
    EXPECT_EQ(_long_findfirst(name("*.*"), &fd), -1);
    EXPECT_EQ(errno, ENOMEM);
    EXPECT_EQ(find_slot_count, 0);
    EXPECT_EQ(dosemu_heap_blocks(), 0);

    dosemu_heap_fail_after(1);
    EXPECT_EQ(_long_findfirst(name("*.*"), &fd), -1);
    EXPECT_EQ(errno, ENOMEM);
    // The new table is kept although the search failed, with its slot empty, so the next search
    // needs just a record and gets slot 0.
    EXPECT_EQ(find_slot_count, 10);
    EXPECT_EQ(find_slots[0], nullptr);

    EXPECT_EQ(_long_findfirst(name("*.*"), &fd), 65536);
}

TEST_F(SearchTest, ServiceSearchesGoOnWhileTheServiceIsGone)
{
    for (bool carry : { true, false }) {
        SetUp();
        _finddata_t fd;
        long_find_t record;
        int32_t h = _long_findfirst(name("*.*"), &fd);
        ASSERT_GE(h, 0);
        ASSERT_EQ(_long_dos_findfirst(name("*.*"), 0, &record), 0);
        // The service goes away with one search of each form open. Their handles still mark them
        // as service searches, so the calls below fail rather than turn to the runtime.
        dosemu_set_long_names(false);
        dosemu_set_absence_carry(carry);
        EXPECT_EQ(_long_findnext(h, &fd), -1);
        EXPECT_EQ(errno, ENOENT);
        EXPECT_EQ(_long_findclose(h), -1);
        EXPECT_EQ(errno, ENOENT);
        EXPECT_EQ(_long_dos_findnext(&record), -1);
        EXPECT_EQ(errno, EMFILE);
        EXPECT_EQ(dos_find_handle, -1);
        // One request comes from _long_findclose() and the other from the failing
        // _long_dos_findnext(), which closes its search even though the close can't succeed
        // either.
        EXPECT_EQ(dosemu_requests(0x71A1), 2u);
    }
}

TEST_F(SearchTest, ClosingAnUnknownServiceHandleIgnoresTheCarry)
{
    // A refusal with an error code still counts as closed and gives 0, whereas the absent service
    // in the test above gives -1.
    EXPECT_EQ(_long_findclose(1234), 0);
    EXPECT_EQ(_doserrno, 0x06) << "the service did refuse it";
}

TEST_F(SearchTest, CloseFindHandleHandsBackAX)
{
    long_find_t record;

    // -1 stands for no search, so it is answered with 0 and the service is not asked.
    EXPECT_EQ(close_find_handle(-1), 0);
    EXPECT_EQ(dosemu_total_requests(), 0u);
    EXPECT_EQ(close_find_handle(77), 0x06) << "the service's error code";
    ASSERT_EQ(_long_dos_findfirst(name("*.*"), 0, &record), 0);
    // A successful close doesn't change AX, so the function number that was put there comes back.
    EXPECT_EQ(close_find_handle(dos_find_handle), 0x71A1) << "AX as the service left it";
    dosemu_set_long_names(false);
    // An absent service leaves 7100h in AX, which differs both from an error code such as 06h and
    // from the 71A1h of a success.
    EXPECT_EQ(close_find_handle(5), 0x7100);
}

}  // namespace

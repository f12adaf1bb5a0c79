/* The 16-bit runtime's functions over the emulated DOS. Like the real ones
 * they reach files only through the classic services, so they see 8.3
 * aliases: a long name is cut to 8.3 and matched against the aliases. */
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <map>

#include "dosemu.h"
#include "dosemu_internal.h"

// Provides the runtime's file, time and far heap functions on top of the emulated drive. File
// calls resolve the name in classic form, find or create the directory entry, check its attributes
// and only then touch the host file. Failures go through fail_dos, which stores the DOS error; the
// _dos_ functions return the code itself, the others mostly -1 or a null pointer. Searches, heap
// blocks, the heap countdown and the last share flag are static and last until runtime_reset.
int emu_errno;
int _doserrno;
int32_t _timezone;

// Holds only the matches. The position is kept in the caller's find_t, and no call closes a
// search, so it stays until runtime_reset.
struct classic_search {
    std::vector<fs_entry> entries;
};

static std::map<uint16_t, classic_search> classic_searches;
static uint16_t next_classic_search = 1;
// Each block in use with the size asked for, which may differ from the size allocated.
static std::map<void *, unsigned> heap_blocks;
// The number of allocations that still go through before one fails; a negative value means none is
// made to fail.
static int heap_countdown = -1;
static int last_share_flag;

// 25,568 days of 86,400 seconds: the runtime's times count from 31 December 1899, while the host's
// count from 1970.
static const int64_t seconds_1899_to_1970 = 2209075200LL;

void runtime_reset(void)
{
    emu_errno = 0;
    _doserrno = 0;
    _timezone = 0;
    classic_searches.clear();
    next_classic_search = 1;
    // The blocks must be freed while the map still holds their addresses.
    for (auto &block : heap_blocks)
        free(block.first);
    heap_blocks.clear();
    heap_countdown = -1;
    last_share_flag = -1;
}

/* The way the runtime's _dos_ functions fail: the code, with errno set. */
static unsigned dos_code(int code)
{
    fail_dos(code);
    return (unsigned)code;
}

/* The entry a classic service would find for a name, copied; false with
 * the DOS error stored when there is none. */
static bool classic_lookup(const char *name, fs_path *p, fs_entry *found)
{
    *p = fs_resolve(name, false);
    if (p->error) {
        fail_dos(p->error);
        return false;
    }
    fs_entry *e = p->leaf.empty() ? nullptr : fs_lookup(p->dir, p->leaf, false);
    if (!e) {
        fail_dos(DOSERR_FILE_NOT_FOUND);
        return false;
    }
    *found = *e;
    return true;
}

/* The stored entry behind a copy, for changing its attributes or times. */
static fs_entry *stored(const fs_path &p, const fs_entry &copy)
{
    // The search goes by long name because copy.name need not be a valid 8.3 name. A change must
    // reach the stored entry, since one made to the copy would be lost.
    return fs_lookup(p.dir, copy.name, true);
}

enum { SEARCH_MARK = 0xE5 };

// The reserved bytes carry the state of the search: byte 0 the mark, bytes 1 and 2 the search
// number, bytes 3 and 4 the index of the next entry.
static void fill_find_t(struct find_t *record, const fs_entry &e, uint16_t search, uint16_t next)
{
    memset(record->reserved, 0, sizeof record->reserved);
    record->reserved[0] = (char)SEARCH_MARK;
    memcpy(record->reserved + 1, &search, 2);
    memcpy(record->reserved + 3, &next, 2);
    record->attrib = e.attrib;
    fs_dos_date_time(e.write_time, &record->wr_date, &record->wr_time);
    record->size = e.size;
    // An 8.3 name can fill all 12 characters that strncpy copies, and then only this clearing ends
    // the string.
    memset(record->name, 0, sizeof record->name);
    strncpy(record->name, e.alias.c_str(), 12);
}

unsigned _dos_findfirst(const char *name, unsigned attrib, struct find_t *record)
{
    fs_path p = fs_resolve(name, false);
    classic_search search;

    if (p.error)
        return dos_code(p.error);
    if (p.leaf.empty())
        return dos_code(DOSERR_FILE_NOT_FOUND);
    for (const fs_entry &e : fs_scan(p.dir))
        if (fs_match_classic(p.leaf, e) && fs_attrib_allowed(e.attrib, (uint8_t)attrib, 0))
            search.entries.push_back(e);
    // A pattern without matches reports that there are no more files, a plain name that the file
    // was not found.
    if (search.entries.empty())
        return dos_code(fs_has_wildcards(p.leaf) ? DOSERR_NO_MORE_FILES : DOSERR_FILE_NOT_FOUND);
    uint16_t id = next_classic_search++;
    classic_searches[id] = search;
    fill_find_t(record, search.entries[0], id, 1);
    return 0;
}

unsigned _dos_findnext(struct find_t *record)
{
    uint16_t id, next;

    // The numbers lie at odd offsets, so they are copied out bytewise rather than read through a
    // pointer.
    memcpy(&id, record->reserved + 1, 2);
    memcpy(&next, record->reserved + 3, 2);
    auto it = classic_searches.find(id);
    // The mark rejects a record that _dos_findfirst did not fill. The test for a known search must
    // come before the one that uses it. With three entries, next is 1, then 2, and at 3 the search
    // ends.
    if ((unsigned char)record->reserved[0] != SEARCH_MARK || it == classic_searches.end() ||
        next >= it->second.entries.size())
        return dos_code(DOSERR_NO_MORE_FILES);
    fill_find_t(record, it->second.entries[next], id, (uint16_t)(next + 1));
    return 0;
}

unsigned _dos_getfileattr(const char *name, unsigned *attrib)
{
    fs_path p;
    fs_entry e;

    if (!classic_lookup(name, &p, &e))
        return (unsigned)_doserrno;
    *attrib = e.attrib;
    return 0;
}

unsigned _dos_setfileattr(const char *name, unsigned attrib)
{
    fs_path p;
    fs_entry e;

    if (!classic_lookup(name, &p, &e))
        return (unsigned)_doserrno;
    if (attrib & (ATTR_VOLUME | ATTR_DIRECTORY))
        return dos_code(DOSERR_ACCESS_DENIED);
    // The mask 27h keeps read-only, hidden, system and archive. The directory bit comes from the
    // entry itself, so setting 01h on a directory stores 11h.
    stored(p, e)->attrib = (uint8_t)((attrib & 0x27) | (e.attrib & ATTR_DIRECTORY));
    return 0;
}

/* Opens or creates by a classic name; a new file is made under its 8.3
 * form, read-only unless pmode allows writing. */
static int open_classic(const char *name, int oflag, int pmode)
{
    fs_path p = fs_resolve(name, false);
    std::string host;

    if (p.error)
        return fail_dos(p.error);
    if (p.leaf.empty())
        return fail_dos(DOSERR_ACCESS_DENIED);
    fs_entry *e = fs_lookup(p.dir, p.leaf, false);
    if (e) {
        // An exclusive create fails on anything of that name, so this test comes before those on
        // the kind of entry.
        if ((oflag & DOS_O_CREAT) && (oflag & DOS_O_EXCL))
            return fail_dos(DOSERR_FILE_EXISTS);
        if (e->attrib & ATTR_DIRECTORY)
            return fail_dos(DOSERR_ACCESS_DENIED);
        // The low two bits are zero only for reading, so any kind of writing is refused on a
        // read-only file.
        if ((oflag & 3) && (e->attrib & ATTR_READONLY))
            return fail_dos(DOSERR_ACCESS_DENIED);
        if ((oflag & DOS_O_TRUNC) && !fs_truncate(p.dir, *e))
            return fail_dos(DOSERR_ACCESS_DENIED);
    } else {
        if (!(oflag & DOS_O_CREAT))
            return fail_dos(DOSERR_FILE_NOT_FOUND);
        std::string short_name = fs_classic_name(p.leaf);
        if (short_name.empty())
            return fail_dos(DOSERR_PATH_NOT_FOUND);
        // The read-only attribute affects later opens only; the call that creates the file still
        // gets its handle, even for writing.
        e = fs_create(p.dir, short_name, false, (pmode & DOS_S_IWRITE) ? 0 : ATTR_READONLY);
        if (!e)
            return fail_dos(DOSERR_ACCESS_DENIED);
    }
    int handle = fs_open_handle(fs_host_path(fs_join(p.dir, e->name)));
    return handle < 0 ? fail_dos(DOSERR_TOO_MANY_OPEN) : handle;
}

int _open(const char *name, int oflag, ...)
{
    va_list ap;
    int pmode;

    va_start(ap, oflag);
    // The caller passes a mode only along with DOS_O_CREAT, and reading an argument that was not
    // passed is undefined.
    pmode = (oflag & DOS_O_CREAT) ? va_arg(ap, int) : 0;
    va_end(ap);
    return open_classic(name, oflag, pmode);
}

int _sopen(const char *name, int oflag, int shflag, ...)
{
    va_list ap;
    int pmode;

    va_start(ap, shflag);
    pmode = (oflag & DOS_O_CREAT) ? va_arg(ap, int) : 0;
    va_end(ap);
    // The flag is only recorded for dosemu_last_share_flag and has no effect on the open; it is
    // kept even if the open fails.
    last_share_flag = shflag;
    return open_classic(name, oflag, pmode);
}

int _creat(const char *name, int pmode)
{
    // Since DOS_O_RDWR asks for writing, an existing read-only file is refused before it can be
    // truncated.
    return open_classic(name, DOS_O_CREAT | DOS_O_TRUNC | DOS_O_RDWR, pmode);
}

/* fopen and its kin: the host stream over the file a classic name finds,
 * made under its 8.3 form for a mode that writes. */
static FILE *open_stream(const char *name, const char *mode, FILE *stream)
{
    fs_path p = fs_resolve(name, false);
    std::string host_mode;
    // A plus sign makes r+ a writing mode for the read-only test, yet the file must still exist,
    // because creation goes by the first letter.
    bool writes = mode[0] == 'w' || mode[0] == 'a' || strchr(mode, '+');

    if (p.error) {
        fail_dos(p.error);
        return nullptr;
    }
    if (p.leaf.empty() || (mode[0] != 'r' && mode[0] != 'w' && mode[0] != 'a')) {
        fail_dos(DOSERR_ACCESS_DENIED);
        return nullptr;
    }
    fs_entry *e = fs_lookup(p.dir, p.leaf, false);
    if (!e && mode[0] == 'r') {
        fail_dos(DOSERR_FILE_NOT_FOUND);
        return nullptr;
    }
    if (!e) {
        std::string short_name = fs_classic_name(p.leaf);
        // The entry is created before the host opens the file, so that the file is already
        // recorded under its 8.3 name.
        e = short_name.empty() ? nullptr : fs_create(p.dir, short_name, false, 0);
        if (!e) {
            fail_dos(DOSERR_PATH_NOT_FOUND);
            return nullptr;
        }
    }
    if ((e->attrib & ATTR_DIRECTORY) || (writes && (e->attrib & ATTR_READONLY))) {
        fail_dos(DOSERR_ACCESS_DENIED);
        return nullptr;
    }
    // The t for text mode is not standard C and is left out for the host: rt becomes r, and w+t
    // becomes w+.
    for (const char *m = mode; *m; m++)
        if (*m != 't')
            host_mode += *m;
    std::string host = fs_host_path(fs_join(p.dir, e->name));
    FILE *f = stream ? ::freopen(host.c_str(), host_mode.c_str(), stream)
                     : ::fopen(host.c_str(), host_mode.c_str());
    if (!f)
        fail_dos(DOSERR_ACCESS_DENIED);
    return f;
}

FILE *emu_fopen(const char *name, const char *mode)
{
    return open_stream(name, mode, nullptr);
}

FILE *emu_freopen(const char *name, const char *mode, FILE *stream)
{
    return open_stream(name, mode, stream);
}

FILE *_fsopen(const char *name, const char *mode, int shflag)
{
    last_share_flag = shflag;
    return open_stream(name, mode, nullptr);
}

int emu_remove(const char *name)
{
    fs_path p;
    fs_entry e;

    if (!classic_lookup(name, &p, &e))
        return -1;
    if (e.attrib & (ATTR_DIRECTORY | ATTR_READONLY))
        return fail_dos(DOSERR_ACCESS_DENIED);
    return fs_remove(p.dir, e) ? 0 : fail_dos(DOSERR_ACCESS_DENIED);
}

// Any existing entry under the new name stops the rename, even the source itself, unlike the
// long-name service 56h.
int emu_rename(const char *oldname, const char *newname)
{
    fs_path from;
    fs_entry e;

    if (!classic_lookup(oldname, &from, &e))
        return -1;
    if (newname[0] && newname[1] == ':' && (newname[0] | 0x20) != 'c')
        return fail_dos(DOSERR_NOT_SAME_DEVICE);
    fs_path to = fs_resolve(newname, false);
    if (to.error)
        return fail_dos(to.error);
    std::string short_name = fs_classic_name(to.leaf);
    if (short_name.empty())
        return fail_dos(DOSERR_PATH_NOT_FOUND);
    if (fs_lookup(to.dir, short_name, false))
        return fail_dos(DOSERR_ACCESS_DENIED);
    return fs_rename(from.dir, e, to.dir, short_name) ? 0 : fail_dos(DOSERR_ACCESS_DENIED);
}

static uint32_t time_value(uint64_t ft)
{
    // The sum is kept as an unsigned 32-bit number: Unix time 0 becomes 2209075200, and the range
    // ends in early 2036.
    return (uint32_t)(fs_file_time_to_unix(ft) + seconds_1899_to_1970);
}

int _stat(const char *name, struct _stat *buf)
{
    fs_path p = fs_resolve(name, false);
    fs_entry e;

    if (p.error)
        return fail_dos(p.error);
    if (fs_has_wildcards(p.leaf))
        return fail_dos(DOSERR_FILE_NOT_FOUND);
    memset(buf, 0, sizeof *buf);
    buf->st_dev = buf->st_rdev = 2;
    buf->st_nlink = 1;
    // The path names the root or another directory directly, so there is no entry to read; size
    // and times stay zero from the clearing above.
    if (p.leaf.empty()) {
        buf->st_mode = DOS_S_IFDIR | DOS_S_IREAD | DOS_S_IWRITE | DOS_S_IEXEC;
        return 0;
    }
    if (!classic_lookup(name, &p, &e))
        return -1;
    if (e.attrib & ATTR_DIRECTORY)
        buf->st_mode = DOS_S_IFDIR | DOS_S_IREAD | DOS_S_IWRITE | DOS_S_IEXEC;
    else
        buf->st_mode = DOS_S_IFREG | DOS_S_IREAD | ((e.attrib & ATTR_READONLY) ? 0 : DOS_S_IWRITE);
    buf->st_size = (int32_t)e.size;
    // All three times come from the last write; the entry's own creation and access times are not
    // used.
    buf->st_atime = buf->st_mtime = buf->st_ctime = time_value(e.write_time);
    return 0;
}

int _access(const char *name, int mode)
{
    fs_path p = fs_resolve(name, false);
    fs_entry e;

    if (p.error)
        return fail_dos(p.error);
    if (p.leaf.empty())
        return 0;
    if (!classic_lookup(name, &p, &e))
        return -1;
    // Only the write bit can lead to a refusal; for an existing entry the other modes succeed.
    if ((mode & 2) && (e.attrib & ATTR_READONLY))
        return fail_dos(DOSERR_ACCESS_DENIED);
    return 0;
}

int _chmod(const char *name, int pmode)
{
    fs_path p;
    fs_entry e;

    if (!classic_lookup(name, &p, &e))
        return -1;
    fs_entry *s = stored(p, e);
    if (pmode & DOS_S_IWRITE)
        s->attrib &= (uint8_t)~ATTR_READONLY;
    else
        s->attrib |= ATTR_READONLY;
    return 0;
}

int _chdir(const char *dir)
{
    std::string target;
    int error;

    if (!fs_target_dir(fs_resolve(dir, false), false, &target, &error))
        return fail_dos(error);
    fs_set_cwd(target);
    return 0;
}

int _rmdir(const char *dir)
{
    fs_path p = fs_resolve(dir, false);

    if (p.error)
        return fail_dos(p.error);
    if (p.leaf.empty())
        return fail_dos(DOSERR_CURRENT_DIRECTORY);
    fs_entry *e = fs_lookup(p.dir, p.leaf, false);
    if (!e || !(e->attrib & ATTR_DIRECTORY))
        return fail_dos(DOSERR_PATH_NOT_FOUND);
    // A copy is kept because the scan below may refresh the list that e points into.
    fs_entry gone = *e;
    std::string path = fs_join(p.dir, gone.name);
    std::string cwd = fs_cwd();
    // The slash makes the prefix end at a whole component: with A to be removed, the current
    // directory A/B is caught but AB is not.
    if (cwd == path || cwd.compare(0, path.size() + 1, path + "/") == 0)
        return fail_dos(DOSERR_CURRENT_DIRECTORY);
    if (!fs_scan(path).empty())
        return fail_dos(DOSERR_ACCESS_DENIED);
    return fs_remove(p.dir, gone) ? 0 : fail_dos(DOSERR_ACCESS_DENIED);
}

int _mkdir(const char *dir)
{
    fs_path p = fs_resolve(dir, false);

    if (p.error)
        return fail_dos(p.error);
    if (p.leaf.empty() || fs_lookup(p.dir, p.leaf, false))
        return fail_dos(DOSERR_ACCESS_DENIED);
    std::string short_name = fs_classic_name(p.leaf);
    if (short_name.empty())
        return fail_dos(DOSERR_PATH_NOT_FOUND);
    return fs_create(p.dir, short_name, true, 0) ? 0 : fail_dos(DOSERR_ACCESS_DENIED);
}

int _utime(const char *name, struct _utimbuf *times)
{
    fs_path p;
    fs_entry e;

    if (!classic_lookup(name, &p, &e))
        return -1;
    if (e.attrib & ATTR_DIRECTORY)
        return fail_dos(DOSERR_ACCESS_DENIED);
    // The creation time stays as it was; a null times sets the other two to the present.
    fs_entry *s = stored(p, e);
    if (!times) {
        s->write_time = s->access_time = fs_now();
        return 0;
    }
    s->write_time = fs_unix_to_file_time((int64_t)times->modtime - seconds_1899_to_1970);
    s->access_time = fs_unix_to_file_time((int64_t)times->actime - seconds_1899_to_1970);
    return 0;
}

// Counts days from 1 January 1970. The year is taken to begin in March, so that the leap day falls
// at its end, and 400-year eras of 146,097 days keep the divisions exact. For 1970-01-01, y
// becomes 1969, era 4, yoe 369 and doy 306; doe is then 135080, and 584388 + 135080 - 719468 gives
// 0.
static int64_t days_from_civil(int64_t y, int64_t m, int64_t d)
{
    y -= m <= 2;
    int64_t era = (y >= 0 ? y : y - 399) / 400;
    int64_t yoe = y - era * 400;
    int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

uint32_t emu_mktime(struct tm *t)
{
    int64_t year = 1900 + (int64_t)t->tm_year;
    int64_t month = t->tm_mon;

    /* Months out of range move the year, as the runtime normalises them. */
    year += month >= 0 ? month / 12 : -((11 - month) / 12);
    // This repeats the division above, so the year must be adjusted first, while month still has
    // its old value. Month -1 goes to December of the year before, and month 14 to March of the
    // next.
    month -= (month >= 0 ? month / 12 : -((11 - month) / 12)) * 12;
    // Days are added to the first of the month, so day 0 is the last day of the month before;
    // hours, minutes and seconds out of range carry over in the same way.
    int64_t days = days_from_civil(year, month + 1, 1) + t->tm_mday - 1;
    int64_t local = days * 86400 + (int64_t)t->tm_hour * 3600 + (int64_t)t->tm_min * 60 + t->tm_sec;
    int64_t value = local + _timezone + seconds_1899_to_1970;
    if (value < 0 || value > 0xFFFFFFFFLL)
        return 0xFFFFFFFFu;
    return (uint32_t)value;
}

void *_fmalloc(unsigned size)
{
    void *block;

    // The failure happens once, after which allocation works again.
    if (heap_countdown == 0) {
        heap_countdown = -1;
        return nullptr;
    }
    if (heap_countdown > 0)
        heap_countdown--;
    // A larger request is refused after it has been counted, so it also uses up a step of the
    // countdown.
    if (size > 0xFFF0)
        return nullptr;
    // A request for zero bytes gets a real block, so null always means failure here; its recorded
    // size is still 0.
    block = malloc(size ? size : 1);
    if (block)
        heap_blocks[block] = size;
    return block;
}

void _ffree(void *block)
{
    if (!block)
        return;
    // Erasing the record before the block is freed also catches a second free of the same block.
    if (heap_blocks.erase(block) != 1) {
        fprintf(stderr, "dosemu: _ffree of a block the far heap never gave\n");
        abort();
    }
    free(block);
}

// With n = 0 the next allocation fails, with n = 2 the third one; a negative n switches this off.
void dosemu_heap_fail_after(int n)
{
    heap_countdown = n;
}

int dosemu_heap_blocks(void)
{
    return (int)heap_blocks.size();
}

// The result 0 stands both for an unknown block and for one allocated with size 0.
unsigned dosemu_block_size(const void *block)
{
    auto it = heap_blocks.find(const_cast<void *>(block));

    return it == heap_blocks.end() ? 0 : it->second;
}

int dosemu_last_share_flag(void)
{
    return last_share_flag;
}

int dosemu_close(int handle)
{
    return fs_close_handle(handle) ? 0 : fail_dos(DOSERR_INVALID_HANDLE);
}

int dosemu_open_handles(void)
{
    return fs_handle_count();
}

/* Interrupt 21h of the emulated DOS: the long-name services of group 71h
 * that Windows 95 offers, and the classic services 19h, 3Eh and 47h. */
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "dosemu.h"
#include "dosemu_internal.h"

// Answers interrupt 21h requests for the emulated DOS and keeps records that a test can read back
// or steer. A request enters through _int86 or _int86x, is counted and stored by dispatch, and
// then goes to a long-name or a classic service, which ends in succeed or fail. Pointers cross the
// register interface as seg:off pairs, so a caller must first pass each one through
// dosemu_segment_of, which gives its page a segment that address can turn back. Pages, open
// searches, counters and forced errors are static state shared by these functions, and int21_reset
// clears them between runs.
enum {
    FIRST_SEGMENT = 0x1000,
    SEGMENT_LIMIT = 0x4000,
    LFN_ABSENT = 0x7100,
    CURRENT_DRIVE = 2 /* C: */
};

/* Each 64 KiB page of host memory that a pointer fell into is a segment. */
static std::vector<uintptr_t> pages;

// The matches are copied when the search opens, so later changes to the directory do not alter
// what it returns. next is the index of the entry that the following find_next gives.
struct lfn_search {
    std::vector<fs_entry> entries;
    size_t next;
};

struct recorded_request {
    union REGS regs;
    struct SREGS segs;
};

static bool long_names_present = true;
static bool absence_carry = true;
static std::map<uint16_t, lfn_search> searches;
static uint16_t next_search_handle = 1;
static std::map<uint16_t, unsigned> request_counts;
static std::map<uint16_t, recorded_request> last_requests;
// Keyed as function_key does it. An error stays forced for each matching request until it is
// removed or int21_reset runs.
static std::map<uint16_t, uint16_t> forced_errors;
static unsigned total_requests;

// Gives the same segment for each pointer into one 64 KiB page and adds a page on first use. If
// 0x12345678 is the first pointer seen, page 0x1234 becomes segment 0x1000 and the offset is
// 0x5678; address then rebuilds 0x12340000 + 0x5678. A null pointer gives segment 0, which address
// refuses.
uint16_t dosemu_segment_of(const volatile void *p)
{
    uintptr_t page = (uintptr_t)p >> 16;

    if (!p)
        return 0;
    for (size_t i = 0; i < pages.size(); i++)
        if (pages[i] == page)
            return (uint16_t)(FIRST_SEGMENT + i);
    // Segments run from 0x1000 up to but not including 0x4000, which leaves room for 0x3000 pages.
    if (pages.size() >= SEGMENT_LIMIT - FIRST_SEGMENT) {
        fprintf(stderr, "dosemu: out of segments\n");
        abort();
    }
    pages.push_back(page);
    return (uint16_t)(FIRST_SEGMENT + pages.size() - 1);
}

uint16_t dosemu_offset_of(const volatile void *p)
{
    return (uint16_t)((uintptr_t)p & 0xFFFF);
}

/* The host address of seg:off; a request that names memory it was never
 * given ends the test run. */
static char *address(uint16_t seg, uint16_t off)
{
    if (seg < FIRST_SEGMENT || seg - FIRST_SEGMENT >= (int)pages.size()) {
        fprintf(stderr, "dosemu: request names segment %04X that no pointer gave\n", seg);
        abort();
    }
    return (char *)((pages[seg - FIRST_SEGMENT] << 16) + off);
}

// Long-name requests are told apart by the whole of AX, the others by AH alone: AX=714Eh has key
// 714Eh, while AH=3Eh has key 3Eh whatever AL holds.
static uint16_t function_key(const union REGS *r)
{
    return r->h.ah == 0x71 ? r->x.ax : r->h.ah;
}

static void succeed(union REGS *r)
{
    r->x.cflag = 0;
}

// The code replaces AX, so a service must have read what it needs from AL and AH before it fails.
static void fail(union REGS *r, uint16_t code)
{
    r->x.ax = code;
    r->x.cflag = 1;
}

static void put32(char *p, uint32_t v)
{
    memcpy(p, &v, 4);
}

// Writes eight bytes in either format. A file time goes in as its low half, then its high half. A
// DOS time puts the date in the upper word of the first half, so date 2821h and time 6000h become
// 28216000h, and the second half is zero.
static void put_time(char *p, uint64_t ft, bool dos_times)
{
    uint16_t date, time_of_day;

    if (!dos_times) {
        put32(p, (uint32_t)ft);
        put32(p + 4, (uint32_t)(ft >> 32));
        return;
    }
    fs_dos_date_time(ft, &date, &time_of_day);
    put32(p, ((uint32_t)date << 16) | time_of_day);
    put32(p + 4, 0);
}

/* WIN32_FIND_DATA, written by offset as the published record lays it out. */
static void fill_find_data(char *data, const fs_entry &e, bool dos_times)
{
    // The record is 44 bytes of fixed fields, 260 for the long name and 14 for the alias, 318 in
    // all. Clearing it first leaves the alias empty when it equals the name.
    memset(data, 0, 318);
    put32(data, e.attrib);
    put_time(data + 4, e.create_time, dos_times);
    put_time(data + 12, e.access_time, dos_times);
    put_time(data + 20, e.write_time, dos_times);
    put32(data + 28, 0);
    put32(data + 32, e.size);
    snprintf(data + 44, 260, "%s", e.name.c_str());
    if (e.alias != e.name)
        snprintf(data + 304, 14, "%s", e.alias.c_str());
}

// CL holds the attributes a match may have and CH those it must have; SI=1 asks for DOS times. A
// handle is taken only once there is a match, so a failed call leaves no search open.
static void find_first(union REGS *r, struct SREGS *s)
{
    fs_path p = fs_resolve(address(s->ds, r->x.dx), true);
    lfn_search search;

    if (p.error)
        return fail(r, (uint16_t)p.error);
    if (p.leaf.empty())
        return fail(r, DOSERR_FILE_NOT_FOUND);
    for (const fs_entry &e : fs_scan(p.dir))
        if (fs_match_long(p.leaf, e) && fs_attrib_allowed(e.attrib, r->h.cl, r->h.ch))
            search.entries.push_back(e);
    if (search.entries.empty())
        return fail(r, DOSERR_FILE_NOT_FOUND);
    // The counter can be set from outside and may then land on an open search. With 1 and 2 open
    // and the counter at 1, the new handle is 3.
    while (searches.count(next_search_handle))
        next_search_handle++;
    uint16_t handle = next_search_handle++;
    // Entry 0 is returned by this very call, so find_next starts at entry 1.
    search.next = 1;
    fill_find_data(address(s->es, r->x.di), search.entries[0], r->x.si == 1);
    searches[handle] = search;
    r->x.ax = handle;
    succeed(r);
}

static void find_next(union REGS *r, struct SREGS *s)
{
    auto it = searches.find(r->x.bx);

    if (it == searches.end())
        return fail(r, DOSERR_INVALID_HANDLE);
    lfn_search &search = it->second;
    // Running out of entries does not close the search; the handle stays in use until find_close.
    if (search.next >= search.entries.size())
        return fail(r, DOSERR_NO_MORE_FILES);
    fill_find_data(address(s->es, r->x.di), search.entries[search.next++], r->x.si == 1);
    succeed(r);
}

static void find_close(union REGS *r)
{
    if (searches.erase(r->x.bx) != 1)
        return fail(r, DOSERR_INVALID_HANDLE);
    succeed(r);
}

static void full_path(union REGS *r, struct SREGS *s)
{
    std::string name = address(s->ds, r->x.si);  /* taken whole: DS:SI may be ES:DI */
    fs_path p = fs_resolve(name.c_str(), true);
    std::string out;

    // CL=1 asks for the form made of aliases and CL=2 for the long names; other values are
    // refused, even when the path is wrong too.
    if (r->h.cl != 1 && r->h.cl != 2)
        return fail(r, DOSERR_INVALID_FUNCTION);
    if (p.error)
        return fail(r, (uint16_t)p.error);
    if (p.leaf.empty()) {
        out = fs_dos_path(p.dir, nullptr, r->h.cl == 1);
    } else {
        fs_entry *e = fs_lookup(p.dir, p.leaf, true);
        if (!e)
            return fail(r, DOSERR_FILE_NOT_FOUND);
        fs_entry found = *e;
        out = fs_dos_path(p.dir, &found, r->h.cl == 1);
    }
    snprintf(address(s->es, r->x.di), 261, "%s", out.c_str());
    succeed(r);
}

// The low four bits of DX say what to do with an existing file (0 fails, 2 truncates, others open
// it), and bit 10h allows a missing one to be created. CX returns what was done: 1 opened, 2
// created, 3 truncated. DX=12h thus gives 3 for an existing file and 2 for a new one.
static void extended_open(union REGS *r, struct SREGS *s)
{
    fs_path p = fs_resolve(address(s->ds, r->x.si), true);
    uint16_t access = r->x.bx & 7;
    uint16_t action = r->x.dx;
    uint16_t taken;
    int handle;

    if (access > 2)
        return fail(r, DOSERR_INVALID_ACCESS);
    if (p.error)
        return fail(r, (uint16_t)p.error);
    if (p.leaf.empty())
        return fail(r, DOSERR_ACCESS_DENIED);
    fs_entry *e = fs_lookup(p.dir, p.leaf, true);
    if (e) {
        if (e->attrib & ATTR_DIRECTORY)
            return fail(r, DOSERR_ACCESS_DENIED);
        if ((action & 0x0F) == 0)
            return fail(r, DOSERR_FILE_EXISTS);
        if (access != 0 && (e->attrib & ATTR_READONLY))
            return fail(r, DOSERR_ACCESS_DENIED);
        if ((action & 0x0F) == 2 && !fs_truncate(p.dir, *e))
            return fail(r, DOSERR_ACCESS_DENIED);
        taken = (action & 0x0F) == 2 ? 3 : 1;
    } else {
        if (!(action & 0x10))
            return fail(r, DOSERR_FILE_NOT_FOUND);
        if (!fs_valid_long_name(p.leaf))
            return fail(r, DOSERR_PATH_NOT_FOUND);
        e = fs_create(p.dir, p.leaf, false, (uint8_t)r->x.cx);
        if (!e)
            return fail(r, DOSERR_ACCESS_DENIED);
        taken = 2;
    }
    handle = fs_open_handle(fs_host_path(fs_join(p.dir, e->name)));
    if (handle < 0)
        return fail(r, DOSERR_TOO_MANY_OPEN);
    r->x.ax = (uint16_t)handle;
    r->x.cx = taken;
    succeed(r);
}

static void make_dir(union REGS *r, struct SREGS *s)
{
    fs_path p = fs_resolve(address(s->ds, r->x.dx), true);

    if (p.error)
        return fail(r, (uint16_t)p.error);
    if (p.leaf.empty() || fs_lookup(p.dir, p.leaf, true))
        return fail(r, DOSERR_ACCESS_DENIED);
    if (!fs_valid_long_name(p.leaf))
        return fail(r, DOSERR_PATH_NOT_FOUND);
    if (!fs_create(p.dir, p.leaf, true, 0))
        return fail(r, DOSERR_ACCESS_DENIED);
    succeed(r);
}

// A name without a drive letter counts as being on C:. Setting bit 20h folds the letter to lower
// case, and an empty name stops at the first test.
static bool other_drive(const char *name)
{
    return name[0] && name[1] == ':' && (name[0] | 0x20) != 'c';
}

// The order of the checks decides which error a caller sees: a missing source comes before a
// different drive, and that before a bad target path.
static void rename_entry(union REGS *r, struct SREGS *s)
{
    const char *old_name = address(s->ds, r->x.dx);
    const char *new_name = address(s->es, r->x.di);
    fs_path from = fs_resolve(old_name, true);
    fs_path to = fs_resolve(new_name, true);

    if (from.error)
        return fail(r, (uint16_t)from.error);
    fs_entry *e = from.leaf.empty() ? nullptr : fs_lookup(from.dir, from.leaf, true);
    if (!e)
        return fail(r, DOSERR_FILE_NOT_FOUND);
    // The source is copied because the lookup of the target may refresh the directory that e
    // points into.
    fs_entry moving = *e;
    if (other_drive(new_name))
        return fail(r, DOSERR_NOT_SAME_DEVICE);
    if (to.error)
        return fail(r, (uint16_t)to.error);
    if (to.leaf.empty() || !fs_valid_long_name(to.leaf))
        return fail(r, DOSERR_PATH_NOT_FOUND);
    fs_entry *there = fs_lookup(to.dir, to.leaf, true);
    // A target that finds the source itself is let through, so an entry can be renamed to its own
    // alias.
    if (there && !(to.dir == from.dir && there->name == moving.name))
        return fail(r, DOSERR_ACCESS_DENIED);
    if (!fs_rename(from.dir, moving, to.dir, to.leaf))
        return fail(r, DOSERR_ACCESS_DENIED);
    succeed(r);
}

static void volume_information(union REGS *r, struct SREGS *s)
{
    const char *root = address(s->ds, r->x.dx);
    static const char fs_name[] = "FAT32";

    if ((root[0] | 0x20) != 'c' || root[1] != ':' || (root[2] != '\\' && root[2] != '/') || root[3])
        return fail(r, DOSERR_INVALID_DRIVE);
    // CX is the size of the caller's buffer and must cover the terminating zero, so 6 is the least
    // that passes. It has to be tested here because CX is overwritten below.
    if (r->x.cx < sizeof fs_name)
        return fail(r, DOSERR_BAD_LENGTH);
    memcpy(address(s->es, r->x.di), fs_name, sizeof fs_name);
    r->x.bx = 0x4006;  /* case preserved, Unicode on disk, long-name services */
    r->x.cx = 255;
    r->x.dx = 260;
    succeed(r);
}

static void long_name_service(union REGS *r, struct SREGS *s)
{
    switch (r->h.al) {
    case 0x4E: return find_first(r, s);
    case 0x4F: return find_next(r, s);
    case 0xA1: return find_close(r);
    case 0x60: return full_path(r, s);
    case 0x6C: return extended_open(r, s);
    case 0x39: return make_dir(r, s);
    case 0x56: return rename_entry(r, s);
    case 0xA0: return volume_information(r, s);
    default: return fail(r, LFN_ABSENT);
    }
}

static bool drive_is_c(uint8_t drive)
{
    // DL counts from 1 with 0 for the current drive, while CURRENT_DRIVE counts from 0, so C: is 3
    // here.
    return drive == 0 || drive == CURRENT_DRIVE + 1;
}

static void current_directory(union REGS *r, struct SREGS *s)
{
    std::string path;

    if (!drive_is_c(r->h.dl))
        return fail(r, DOSERR_INVALID_DRIVE);
    // The service returns the path without drive and leading backslash: C:\WINDOWS becomes
    // WINDOWS, and the root becomes an empty string.
    path = fs_dos_path(fs_cwd(), nullptr, true).substr(3);
    snprintf(address(s->ds, r->x.si), 64, "%s", path.c_str());
    r->x.ax = 0x0100;
    succeed(r);
}

static void classic_service(union REGS *r, struct SREGS *s)
{
    switch (r->h.ah) {
    case 0x19:
        r->h.al = CURRENT_DRIVE;
        return;
    case 0x3E:
        if (!fs_close_handle(r->x.bx))
            return fail(r, DOSERR_INVALID_HANDLE);
        return succeed(r);
    case 0x47:
        return current_directory(r, s);
    default:
        fprintf(stderr, "dosemu: function %02Xh is not emulated\n", r->h.ah);
        abort();
    }
}

// Requests are recorded before any outcome is decided, so refused and forced ones count too, and
// the stored registers are those the caller sent. Absent long names take precedence over a forced
// error.
static void dispatch(union REGS *r, struct SREGS *s)
{
    uint16_t key = function_key(r);
    auto forced = forced_errors.find(key);

    total_requests++;
    request_counts[key]++;
    last_requests[key] = recorded_request{ *r, *s };
    // A service that leaves the carry flag alone, as 19h does, therefore reports success.
    r->x.cflag = 0;
    if (r->h.ah == 0x71 && !long_names_present) {
        r->x.ax = LFN_ABSENT;
        // With absence_carry off, the caller can tell that the services are absent only by 7100h
        // in AX.
        r->x.cflag = absence_carry;
        return;
    }
    if (forced != forced_errors.end()) {
        fail(r, forced->second);
        return;
    }
    if (r->h.ah == 0x71)
        long_name_service(r, s);
    else
        classic_service(r, s);
}

int _int86x(int intno, union REGS *in, union REGS *out, struct SREGS *seg)
{
    // Working on a copy lets in and out be the same union.
    union REGS r = *in;

    if (intno != 0x21) {
        fprintf(stderr, "dosemu: interrupt %02Xh is not emulated\n", intno);
        abort();
    }
    dispatch(&r, seg);
    *out = r;
    // The error variables change only on failure; after a success they keep their earlier values.
    if (r.x.cflag) {
        _doserrno = r.x.ax;
        emu_errno = dos_error_errno(r.x.ax);
    }
    return r.x.ax;
}

int _int86(int intno, union REGS *in, union REGS *out)
{
    /* Segments that no pointer gave: a pointer request without them stops. */
    struct SREGS seg = { 0, 0, 0, 0 };

    return _int86x(intno, in, out, &seg);
}

void int21_reset(void)
{
    // Segments handed out before this point lose their meaning, so pointers must be converted
    // again after a reset.
    pages.clear();
    long_names_present = true;
    absence_carry = true;
    searches.clear();
    next_search_handle = 1;
    request_counts.clear();
    last_requests.clear();
    forced_errors.clear();
    total_requests = 0;
}

void dosemu_set_long_names(bool present)
{
    long_names_present = present;
}

void dosemu_set_absence_carry(bool carry)
{
    absence_carry = carry;
}

unsigned dosemu_requests(uint16_t function)
{
    auto it = request_counts.find(function);

    return it == request_counts.end() ? 0 : it->second;
}

unsigned dosemu_total_requests(void)
{
    return total_requests;
}

// Gives the registers as they were on entry to the latest request. segs may be null; when there
// was no such request, both outputs are left untouched.
bool dosemu_last_request(uint16_t function, union REGS *regs, struct SREGS *segs)
{
    auto it = last_requests.find(function);

    if (it == last_requests.end())
        return false;
    *regs = it->second.regs;
    if (segs)
        *segs = it->second.segs;
    return true;
}

void dosemu_fail_service(uint16_t function, uint16_t error)
{
    if (error)
        forced_errors[function] = error;
    else
        forced_errors.erase(function);
}

void dosemu_set_next_find_handle(uint16_t handle)
{
    next_search_handle = handle;
}

int dosemu_open_searches(void)
{
    return (int)searches.size();
}

/* The long-file-name layer of the DOS build. Every function first asks the
 * long-name service of interrupt 21h; AX = 7100h on return means the system
 * has none, and the function then does what the runtime function does. No
 * outcome is remembered: every call probes again. */
#include "longname.h"
#include "dos_runtime.h"

int32_t dos_find_handle = -1;
struct find_t **find_slots = 0;
int find_slot_count = 0;
char name_buffer[260];

enum {
    LFN_ABSENT = 0x7100,
    NO_SEARCH = -1,
    RUNTIME_SEARCH = -2,
    TIMES_FILETIME = 0,
    TIMES_DOS = 1,
    ALL_ENTRIES = 0x16,   /* hidden, system and directory entries too */
    SLOT_GROWTH = 10,
    SLOT_RECORD_SIZE = 44,
    ERROR_PATH_NOT_FOUND = 3,
    ERROR_NOT_SAME_DEVICE = 0x11,
    ERROR_FILE_EXISTS = 0x50
};

static const int32_t slot_handle_base = 65536;

/* 11,644,470,000 is an hour short of the seconds from 1601 to 1970, so the
 * service's times come out an hour later than the runtime's own; the layer
 * has always converted them so. */
static const struct quad file_time_epoch = { 0xB61082F0u, 0x2u };
static const uint32_t seconds_1899_to_1970 = 2209075200u;

/* Clears the registers and points every segment at the data segment. */
static void begin_request(union REGS *r, struct SREGS *s, uint16_t ax)
{
    memset(r, 0, sizeof *r);
    r->x.ax = ax;
    s->ds = s->es = s->cs = s->ss = FP_SEG(r);
}

static void point_ds(struct SREGS *s, uint16_t *offset, const void *p)
{
    s->ds = FP_SEG(p);
    *offset = FP_OFF(p);
}

static void point_es(struct SREGS *s, uint16_t *offset, const void *p)
{
    s->es = FP_SEG(p);
    *offset = FP_OFF(p);
}

static void dos_request(union REGS *r, struct SREGS *s)
{
    _int86x(0x21, r, r, s);
}

static int lfn_absent(const union REGS *r)
{
    return r->x.ax == LFN_ABSENT;
}

static void close_dos_handle(uint16_t handle)
{
    union REGS r;

    memset(&r, 0, sizeof r);
    r.h.ah = 0x3E;
    r.x.bx = handle;
    _int86(0x21, &r, &r);
}

struct quad quad_divide(struct quad n, uint32_t divisor)
{
    struct quad q;
    uint32_t rem;
    uint32_t carry;
    int i;

    q.high = n.high / divisor;
    rem = n.high % divisor;
    q.low = 0;
    /* The low half bit by bit; rem stays below divisor, and a bit shifted
     * out of rem means the value is past divisor anyway. */
    for (i = 0; i < 32; i++) {
        carry = rem >> 31;
        rem = (rem << 1) | (n.low >> 31);
        n.low <<= 1;
        q.low <<= 1;
        if (carry || rem >= divisor) {
            rem -= divisor;
            q.low |= 1;
        }
    }
    return q;
}

struct quad quad_subtract(struct quad a, struct quad b)
{
    struct quad d;

    d.low = a.low - b.low;
    d.high = a.high - b.high - (a.low < b.low ? 1 : 0);
    return d;
}

static struct quad quad_from_signed(int32_t v)
{
    struct quad q;

    q.low = (uint32_t)v;
    q.high = v < 0 ? 0xFFFFFFFFu : 0;
    return q;
}

uint32_t file_time_to_time(const FILETIME *ft)
{
    struct quad units;
    struct quad secs;

    units.low = ft->dwLowDateTime;
    units.high = ft->dwHighDateTime;
    secs = quad_divide(units, 10000000u);
    secs = quad_subtract(secs, quad_subtract(file_time_epoch, quad_from_signed((int32_t)_timezone)));
    return secs.low + seconds_1899_to_1970;
}

void long_to_finddata(const WIN32_FIND_DATA *data, _finddata_t *fd)
{
    fd->attrib = (uint16_t)(data->dwFileAttributes & 0x7F);
    fd->time_create = file_time_to_time(&data->ftCreationTime);
    fd->time_access = file_time_to_time(&data->ftLastAccessTime);
    fd->time_write = file_time_to_time(&data->ftLastWriteTime);
    fd->size = data->nFileSizeLow;
    strncpy(fd->name, data->cFileName, 260);
}

void short_to_finddata(const struct find_t *record, _finddata_t *fd)
{
    struct tm t;
    uint32_t when;

    memset(&t, 0, sizeof t);
    t.tm_year = (record->wr_date >> 9) + 80;
    t.tm_mon = ((record->wr_date >> 5) & 15) - 1;
    t.tm_mday = record->wr_date & 31;
    t.tm_hour = record->wr_time >> 11;
    t.tm_min = (record->wr_time >> 5) & 63;
    t.tm_sec = (record->wr_time & 31) * 2;
    t.tm_isdst = 0;
    when = (uint32_t)mktime(&t);
    fd->time_create = when;
    fd->time_access = when;
    fd->time_write = when;
    /* The runtime's attribute byte is a signed char: bit 7 spreads upward. */
    fd->attrib = (uint16_t)(int16_t)(int8_t)record->attrib;
    fd->size = record->size;
    strncpy(fd->name, record->name, 13);
    fd->name[13] = 0;
}

/* Fills a record-form result from an entry found with MS-DOS date and time;
 * reserved stays as it was. */
static void fill_long_find(const WIN32_FIND_DATA *data, long_find_t *record)
{
    record->attrib = (uint8_t)(data->dwFileAttributes & 0x7F);
    record->wr_time = (uint16_t)(data->ftLastWriteTime.dwLowDateTime & 0xFFFF);
    record->wr_date = (uint16_t)(data->ftLastWriteTime.dwLowDateTime >> 16);
    record->size = data->nFileSizeLow;
    strncpy(record->name, data->cFileName, 260);
}

uint16_t close_find_handle(int32_t handle)
{
    union REGS r;

    if (handle < 0)
        return 0;
    memset(&r, 0, sizeof r);
    r.x.ax = 0x71A1;
    r.x.bx = (uint16_t)handle;
    _int86(0x21, &r, &r);
    return r.x.ax;
}

/* Asks for an entry: service 714Eh for a pattern, 714Fh for the next entry
 * of search handle (pattern null). */
static void find_request(union REGS *r, struct SREGS *s, char *pattern, uint16_t handle,
                         uint8_t allowed, uint16_t times, WIN32_FIND_DATA *data)
{
    begin_request(r, s, pattern ? 0x714E : 0x714F);
    if (pattern) {
        r->h.cl = allowed;
        r->h.ch = 0;
        point_ds(s, &r->x.dx, pattern);
    } else {
        r->x.bx = handle;
    }
    r->x.si = times;
    point_es(s, &r->x.di, data);
    dos_request(r, s);
}

int _long_dos_findfirst(char *filename, unsigned attrib, long_find_t *record)
{
    union REGS r;
    struct SREGS s;
    WIN32_FIND_DATA data;

    if (dos_find_handle >= 0)
        close_find_handle(dos_find_handle);
    dos_find_handle = NO_SEARCH;
    find_request(&r, &s, filename, 0, (uint8_t)attrib, TIMES_DOS, &data);
    if (lfn_absent(&r)) {
        dos_find_handle = RUNTIME_SEARCH;
        return (int)_dos_findfirst(filename, attrib, (struct find_t *)record);
    }
    if (r.x.cflag) {
        errno = ENOENT;
        return -1;
    }
    fill_long_find(&data, record);
    dos_find_handle = r.x.ax;
    return 0;
}

int _long_dos_findnext(long_find_t *record)
{
    union REGS r;
    struct SREGS s;
    WIN32_FIND_DATA data;
    unsigned result;

    if (dos_find_handle == RUNTIME_SEARCH) {
        result = _dos_findnext((struct find_t *)record);
        if (result != 0)
            dos_find_handle = NO_SEARCH;
        return (int)result;
    }
    if (dos_find_handle < 0) {
        errno = EMFILE;
        return -1;
    }
    find_request(&r, &s, 0, (uint16_t)dos_find_handle, 0, TIMES_DOS, &data);
    if (lfn_absent(&r) || r.x.cflag) {
        close_find_handle(dos_find_handle);
        dos_find_handle = NO_SEARCH;
        errno = EMFILE;
        return -1;
    }
    fill_long_find(&data, record);
    return 0;
}

/* Returns the lowest free slot, growing the table by ten when all are
 * taken; -1 when there is no memory for that. The far heap's 64 KiB limit
 * on a block keeps every index within a handle's signed low half. */
static int take_slot(void)
{
    struct find_t **table;
    int i;

    for (i = 0; i < find_slot_count; i++)
        if (!find_slots[i])
            return i;
    table = (struct find_t **)_fmalloc((unsigned)((find_slot_count + SLOT_GROWTH) * sizeof *table));
    if (!table)
        return -1;
    for (i = 0; i < find_slot_count; i++)
        table[i] = find_slots[i];
    for (i = 0; i < SLOT_GROWTH; i++)
        table[find_slot_count + i] = 0;
    if (find_slots)
        _ffree(find_slots);
    find_slots = table;
    i = find_slot_count;
    find_slot_count += SLOT_GROWTH;
    return i;
}

/* The slot that a handle of 65536 or more names, or null. */
static struct find_t *slot_record(int32_t handle, int *index)
{
    int16_t i = (int16_t)(uint16_t)(handle & 0xFFFF);

    if (i < 0 || i >= find_slot_count || !find_slots[i])
        return 0;
    *index = i;
    return find_slots[i];
}

static int32_t runtime_findfirst(char *pattern, _finddata_t *fd)
{
    struct find_t *record;
    int i;

    i = take_slot();
    if (i < 0) {
        errno = ENOMEM;
        return -1;
    }
    record = (struct find_t *)_fmalloc(SLOT_RECORD_SIZE);
    if (!record) {
        errno = ENOMEM;
        return -1;
    }
    find_slots[i] = record;
    if (_dos_findfirst(pattern, ALL_ENTRIES, record) != 0) {
        _ffree(record);
        find_slots[i] = 0;
        errno = ENOENT;
        return -1;
    }
    short_to_finddata(record, fd);
    return slot_handle_base + i;
}

int32_t _long_findfirst(char *pattern, _finddata_t *fd)
{
    union REGS r;
    struct SREGS s;
    WIN32_FIND_DATA data;

    find_request(&r, &s, pattern, 0, ALL_ENTRIES, TIMES_FILETIME, &data);
    if (lfn_absent(&r))
        return runtime_findfirst(pattern, fd);
    if (r.x.cflag) {
        errno = ENOENT;
        return -1;
    }
    long_to_finddata(&data, fd);
    return (int32_t)r.x.ax;
}

int _long_findnext(int32_t handle, _finddata_t *fd)
{
    union REGS r;
    struct SREGS s;
    WIN32_FIND_DATA data;
    struct find_t *record;
    int i;

    if (handle < slot_handle_base) {
        find_request(&r, &s, 0, (uint16_t)(handle & 0xFFFF), 0, TIMES_FILETIME, &data);
        if (lfn_absent(&r) || r.x.cflag) {
            errno = ENOENT;
            return -1;
        }
        long_to_finddata(&data, fd);
        return 0;
    }
    record = slot_record(handle, &i);
    if (!record) {
        errno = EBADF;
        return -1;
    }
    if (_dos_findnext(record) != 0) {
        errno = ENOENT;
        return -1;
    }
    short_to_finddata(record, fd);
    return 0;
}

int _long_findclose(int32_t handle)
{
    struct find_t *record;
    int i;

    /* No search has a negative handle: nothing to ask the system. */
    if (handle < 0) {
        errno = EBADF;
        return -1;
    }
    if (handle < slot_handle_base) {
        if (close_find_handle(handle) == LFN_ABSENT) {
            errno = ENOENT;
            return -1;
        }
        return 0;
    }
    record = slot_record(handle, &i);
    if (!record) {
        errno = EBADF;
        return -1;
    }
    _ffree(record);
    find_slots[i] = 0;
    return 0;
}

/* Service 7160h: form 1 short, 2 long; subst 80h keeps a substituted drive. */
static char *convert_name(char *filename, uint8_t form, uint8_t subst)
{
    union REGS r;
    struct SREGS s;

    begin_request(&r, &s, 0x7160);
    r.h.cl = form;
    r.h.ch = subst;
    point_ds(&s, &r.x.si, filename);
    point_es(&s, &r.x.di, name_buffer);
    dos_request(&r, &s);
    if (lfn_absent(&r))
        return filename;
    if (!r.x.cflag)
        return name_buffer;
    return 0;
}

char *_long_name(char *filename)
{
    return convert_name(filename, 2, 0x80);
}

char *_short_name(char *filename)
{
    return convert_name(filename, 1, 0);
}

static char *short_or_enoent(char *filename)
{
    char *p = _short_name(filename);

    if (!p)
        errno = ENOENT;
    return p;
}

int _long_remove(char *filename)
{
    char *p = short_or_enoent(filename);

    return p ? remove(p) : -1;
}

int _long_stat(char *filename, struct _stat *statbuf)
{
    char *p = short_or_enoent(filename);

    return p ? _stat(p, statbuf) : -1;
}

int _long_access(char *filename, int mode)
{
    char *p = short_or_enoent(filename);

    return p ? _access(p, mode) : -1;
}

int _long_chmod(char *filename, int pmode)
{
    char *p = short_or_enoent(filename);

    return p ? _chmod(p, pmode) : -1;
}

int _long_chdir(char *dir)
{
    char *p = short_or_enoent(dir);

    return p ? _chdir(p) : -1;
}

int _long_rmdir(char *dir)
{
    char *p = short_or_enoent(dir);

    return p ? _rmdir(p) : -1;
}

int _long_utime(char *filename, struct _utimbuf *times)
{
    char *p = short_or_enoent(filename);

    return p ? _utime(p, times) : -1;
}

/* Unlike the runtime function, -1 rather than a DOS error code when the
 * name has no short form. */
int _long__dos_getfileattr(char *filename, unsigned *attrib)
{
    char *p = short_or_enoent(filename);

    return p ? (int)_dos_getfileattr(p, attrib) : -1;
}

int _long__dos_setfileattr(char *filename, unsigned attrib)
{
    char *p = short_or_enoent(filename);

    return p ? (int)_dos_setfileattr(p, attrib) : -1;
}

/* Service 716Ch on a long name with the given access mode and action. */
static void extended_open(union REGS *r, struct SREGS *s, char *filename, uint16_t access,
                          uint16_t action)
{
    begin_request(r, s, 0x716C);
    r->x.bx = access;
    r->x.cx = 0;
    r->x.dx = action;
    r->x.di = 1;
    point_ds(s, &r->x.si, filename);
    dos_request(r, s);
}

int long_create_new(char *filename, int oflag)
{
    union REGS r;
    struct SREGS s;
    uint16_t access = (oflag & O_RDWR) ? 2 : (oflag & O_WRONLY) ? 1 : 0;

    extended_open(&r, &s, filename, access, 0x10);
    if (lfn_absent(&r))
        return 0;
    if (r.x.cflag)
        return r.x.ax == ERROR_FILE_EXISTS ? -1 : 0;
    close_dos_handle(r.x.ax);
    return 1;
}

/* Gives a file about to be created its long name first. The create is the
 * exclusive test itself: once it made the file, the runtime's own open must
 * not be exclusive, or it would fail on the file just made. */
static int create_ahead(char *filename, int *oflag)
{
    int made;

    if (!(*oflag & O_CREAT))
        return 0;
    made = long_create_new(filename, *oflag);
    if (!(*oflag & O_EXCL))
        return 0;
    if (made < 0) {
        errno = EEXIST;
        return -1;
    }
    if (made > 0)
        *oflag &= ~O_EXCL;
    return 0;
}

int _long_open(char *filename, int oflag, int pmode)
{
    char *p;

    if (create_ahead(filename, &oflag) < 0)
        return -1;
    p = short_or_enoent(filename);
    return p ? _open(p, oflag, pmode) : -1;
}

int _long_sopen(char *filename, int oflag, int shflag, int pmode)
{
    char *p;

    if (create_ahead(filename, &oflag) < 0)
        return -1;
    p = short_or_enoent(filename);
    return p ? _sopen(p, oflag, shflag, pmode) : -1;
}

/* A stream mode that may create the file gets the long name made first. */
static void create_ahead_for_mode(char *filename, const char *mode)
{
    if (strchr(mode, 'a') || strchr(mode, 'w'))
        long_create_new(filename, O_RDWR);
}

FILE *_long_fopen(char *filename, char *mode)
{
    char *p;

    create_ahead_for_mode(filename, mode);
    p = short_or_enoent(filename);
    return p ? fopen(p, mode) : 0;
}

FILE *_long_freopen(char *filename, char *mode, FILE *stream)
{
    char *p;

    create_ahead_for_mode(filename, mode);
    p = short_or_enoent(filename);
    return p ? freopen(p, mode, stream) : 0;
}

FILE *_long__fsopen(char *filename, char *mode, int shflag)
{
    char *p;

    create_ahead_for_mode(filename, mode);
    p = short_or_enoent(filename);
    return p ? _fsopen(p, mode, shflag) : 0;
}

int _long_creat(char *filename, int pmode)
{
    union REGS r;
    struct SREGS s;
    uint16_t access;
    char *p;

    if ((pmode & S_IREAD) && (pmode & S_IWRITE))
        access = 2;
    else
        access = (pmode & S_IWRITE) ? 1 : 0;
    extended_open(&r, &s, filename, access, 0x12);
    if (lfn_absent(&r))
        return _creat(filename, pmode);
    if (r.x.cflag) {
        errno = ENOENT;
        return -1;
    }
    close_dos_handle(r.x.ax);
    p = short_or_enoent(filename);
    return p ? _creat(p, pmode) : -1;
}

static int service_errno(uint16_t code, int renaming)
{
    if (code == ERROR_PATH_NOT_FOUND)
        return ENOENT;
    /* 17 rather than EXDEV for a move across drives, as this layer always had it. */
    if (renaming && code == ERROR_NOT_SAME_DEVICE)
        return 17;
    return EACCES;
}

int _long_mkdir(char *dir)
{
    union REGS r;
    struct SREGS s;

    begin_request(&r, &s, 0x7139);
    point_ds(&s, &r.x.dx, dir);
    dos_request(&r, &s);
    if (lfn_absent(&r))
        return _mkdir(dir);
    if (!r.x.cflag)
        return 0;
    errno = service_errno(r.x.ax, 0);
    return -1;
}

int _long_rename(char *oldname, char *newname)
{
    union REGS r;
    struct SREGS s;

    begin_request(&r, &s, 0x7156);
    point_ds(&s, &r.x.dx, oldname);
    point_es(&s, &r.x.di, newname);
    dos_request(&r, &s);
    if (lfn_absent(&r))
        return rename(oldname, newname);
    if (!r.x.cflag)
        return 0;
    errno = service_errno(r.x.ax, 1);
    return -1;
}

static int current_drive(void)
{
    union REGS r;

    memset(&r, 0, sizeof r);
    r.h.ah = 0x19;
    _int86(0x21, &r, &r);
    return r.h.al + 1;
}

char *_long__getdcwd(int drive, char *dirbuf, int maxlen)
{
    union REGS r;
    struct SREGS s;
    char *p;
    int length;

    if (drive == 0)
        drive = current_drive();
    name_buffer[0] = (char)(0x40 + drive);
    name_buffer[1] = ':';
    name_buffer[2] = '\\';
    name_buffer[3] = 0;
    begin_request(&r, &s, 0x4700);
    r.h.dl = (uint8_t)drive;
    point_ds(&s, &r.x.si, name_buffer + 3);
    dos_request(&r, &s);
    if (r.x.cflag)
        return 0;
    /* The system keeps the short form; converted in place when it can be. */
    p = _long_name(name_buffer);
    if (!p)
        p = name_buffer;
    length = (int)strlen(p);
    if (!dirbuf) {
        dirbuf = (char *)_fmalloc((unsigned)((length > maxlen ? length : maxlen) + 1));
        if (!dirbuf) {
            errno = ENOMEM;
            return 0;
        }
    } else if (maxlen <= length) {
        errno = ERANGE;
        return 0;
    }
    strcpy(dirbuf, p);
    return dirbuf;
}

int _long_getcurdir(int drive, char *dir)
{
    char *from;
    char *to;

    if (!_long__getdcwd(drive, dir, 261))
        return 1;
    if (dir[0] == 0 || dir[1] != ':')
        return 0;
    from = dir + 2;
    if (*from == '\\')
        from++;
    to = dir;
    while ((*to++ = *from++) != 0)
        ;
    return 0;
}

int _GetVolumeInformation(char *root, uint16_t *maxname, uint16_t *maxpath, uint16_t *flags,
                          char *fsname, int fsnamesize)
{
    union REGS r;
    struct SREGS s;

    begin_request(&r, &s, 0x71A0);
    point_ds(&s, &r.x.dx, root);
    point_es(&s, &r.x.di, fsname);
    r.x.cx = (uint16_t)fsnamesize;
    dos_request(&r, &s);
    if (lfn_absent(&r) || r.x.cflag) {
        /* What a FAT volume without long names allows. */
        r.x.bx = 0;
        r.x.cx = 12;
        r.x.dx = 61;
        if (fsnamesize >= 4)
            strcpy(fsname, "FAT");
        else if (fsnamesize > 0)
            fsname[0] = 0;
    }
    *maxname = r.x.cx;
    *maxpath = r.x.dx;
    *flags = r.x.bx;
    return 0;
}

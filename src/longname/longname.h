/* Long file names for the DOS build: twins of the runtime's file functions
 * that use the long-name services of interrupt 21h (group 71h) where the
 * system has them, and do exactly what the runtime does where it has not.
 * Failures return -1 or null and set errno; nothing is printed. */
#ifndef LONGNAME_H
#define LONGNAME_H

#include "dos_runtime.h"

#pragma pack(push, 1)

struct file_time {
    uint32_t dwLowDateTime;
    uint32_t dwHighDateTime;
};
typedef struct file_time FILETIME;

/* The record that the long-name search services fill. */
struct win32_find_data {
    uint32_t dwFileAttributes;
    FILETIME ftCreationTime;
    FILETIME ftLastAccessTime;
    FILETIME ftLastWriteTime;
    uint32_t nFileSizeHigh;
    uint32_t nFileSizeLow;
    uint32_t dwReserved0;
    uint32_t dwReserved1;
    char cFileName[260];
    char cAlternateFileName[14];
};
typedef struct win32_find_data WIN32_FIND_DATA;

/* find_t with room for a long name; the runtime fills only its first 43 bytes. */
struct long_find_t {
    char reserved[21];
    uint8_t attrib;
    uint16_t wr_time;
    uint16_t wr_date;
    uint32_t size;
    char name[260];
};
typedef struct long_find_t long_find_t;

/* Times are seconds since 1899-12-31 00:00:00 UTC, unsigned 32 bits. */
struct _finddata_t {
    uint16_t attrib;
    uint32_t time_create;
    uint32_t time_access;
    uint32_t time_write;
    uint32_t size;
    char name[260];
};
typedef struct _finddata_t _finddata_t;

#pragma pack(pop)

static_assert(sizeof(struct find_t) == 43, "find_t is 43 bytes");
static_assert(sizeof(long_find_t) == 290, "long_find_t is 290 bytes");
static_assert(sizeof(_finddata_t) == 278, "_finddata_t is 278 bytes");
static_assert(sizeof(WIN32_FIND_DATA) == 318, "WIN32_FIND_DATA is 318 bytes");

/* A 64-bit unsigned value as two halves: the 16-bit build has no 64-bit
 * arithmetic of its own. */
struct quad {
    uint32_t low;
    uint32_t high;
};

/* Module state, visible for inspection. dos_find_handle: -1 no record-form
 * search, -2 a runtime search, 0 or more a service search handle. */
extern int32_t dos_find_handle;
extern struct find_t **find_slots;
extern int find_slot_count;
extern char name_buffer[260];

/* Directory search, record form. attrib masks the attribute bits an entry
 * may have besides read-only and archive. Returns 0, -1, or after a fallback
 * the runtime's MS-DOS error code. */
int _long_dos_findfirst(char *filename, unsigned attrib, long_find_t *record);
int _long_dos_findnext(long_find_t *record);

/* Directory search, handle form: 0..65535 a service search, 65536 + i slot
 * i of a runtime search, -1 a failure. */
int32_t _long_findfirst(char *pattern, _finddata_t *fd);
int _long_findnext(int32_t handle, _finddata_t *fd);
int _long_findclose(int32_t handle);

/* Ends a service search; returns AX as the service left it (0 and no
 * request for a negative handle). */
uint16_t close_find_handle(int32_t handle);
void long_to_finddata(const WIN32_FIND_DATA *data, _finddata_t *fd);
void short_to_finddata(const struct find_t *record, _finddata_t *fd);

/* Returns n / divisor, the remainder dropped. REQUIRES: divisor != 0. */
struct quad quad_divide(struct quad n, uint32_t divisor);
/* Returns a - b modulo 2 to the 64th. */
struct quad quad_subtract(struct quad a, struct quad b);
/* Converts a file time (100 ns units since 1601) into a time value. */
uint32_t file_time_to_time(const FILETIME *ft);

/* Full path in long or short form in name_buffer; null on failure; the
 * argument itself when the system lacks long names. */
char *_long_name(char *filename);
char *_short_name(char *filename);

/* Twins that call the runtime with the short name; -1 and ENOENT when
 * there is none. */
int _long_remove(char *filename);
int _long_stat(char *filename, struct _stat *statbuf);
int _long_access(char *filename, int mode);
int _long_chmod(char *filename, int pmode);
int _long_chdir(char *dir);
int _long_rmdir(char *dir);
int _long_utime(char *filename, struct _utimbuf *times);
int _long__dos_getfileattr(char *filename, unsigned *attrib);
int _long__dos_setfileattr(char *filename, unsigned attrib);

/* Opening twins: a file about to be created first gets its long name. */
int _long_open(char *filename, int oflag, int pmode);
int _long_sopen(char *filename, int oflag, int shflag, int pmode);
FILE *_long_fopen(char *filename, char *mode);
FILE *_long_freopen(char *filename, char *mode, FILE *stream);
FILE *_long__fsopen(char *filename, char *mode, int shflag);
int _long_creat(char *filename, int pmode);

/* Creates filename by its long name if it does not exist yet. Returns 1
 * when it made the file, -1 when the service found the name taken, else 0. */
int long_create_new(char *filename, int oflag);

int _long_mkdir(char *dir);
int _long_rename(char *oldname, char *newname);

/* drive 0 is the current drive, 1 is A. */
char *_long__getdcwd(int drive, char *dirbuf, int maxlen);
int _long_getcurdir(int drive, char *dir);

/* Always 0; falls back to FAT's limits when the service cannot answer. */
int _GetVolumeInformation(char *root, uint16_t *maxname, uint16_t *maxpath,
                          uint16_t *flags, char *fsname, int fsnamesize);

#endif

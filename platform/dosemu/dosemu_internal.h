/* Shared inside the emulated DOS: drive C: over a host directory, its 8.3
 * aliases and attributes, path resolution, file handles and errors. */
#ifndef DOSEMU_INTERNAL_H
#define DOSEMU_INTERNAL_H

#include <cstdint>
#include <string>
#include <vector>

#include "dosemu_types.h"

enum {
    DOSERR_INVALID_FUNCTION = 0x01,
    DOSERR_FILE_NOT_FOUND = 0x02,
    DOSERR_PATH_NOT_FOUND = 0x03,
    DOSERR_TOO_MANY_OPEN = 0x04,
    DOSERR_ACCESS_DENIED = 0x05,
    DOSERR_INVALID_HANDLE = 0x06,
    DOSERR_INVALID_ACCESS = 0x0C,
    DOSERR_INVALID_DRIVE = 0x0F,
    DOSERR_CURRENT_DIRECTORY = 0x10,
    DOSERR_NOT_SAME_DEVICE = 0x11,
    DOSERR_NO_MORE_FILES = 0x12,
    DOSERR_BAD_LENGTH = 0x18,
    DOSERR_FILE_EXISTS = 0x50
};

enum {
    ATTR_READONLY = 0x01, ATTR_HIDDEN = 0x02, ATTR_SYSTEM = 0x04, ATTR_VOLUME = 0x08,
    ATTR_DIRECTORY = 0x10, ATTR_ARCHIVE = 0x20
};

/* One directory entry as the FAT file system would hold it. Times are file
 * times: 100 ns units since 1601-01-01 UTC. */
struct fs_entry {
    std::string name;
    std::string alias;
    uint8_t attrib;
    uint64_t create_time;
    uint64_t access_time;
    uint64_t write_time;
    uint32_t size;
};

/* A DOS path taken apart: the directory it lies in (relative to the root,
 * long names joined by '/') and its last component, empty when the path
 * names that directory itself. error is a DOS error code or 0. */
struct fs_path {
    int error;
    std::string dir;
    std::string leaf;
};

/* The directory's entries in directory order, refreshed from the host. */
std::vector<fs_entry> &fs_scan(const std::string &dir);
/* Makes host_root drive C: with its root as the current directory. */
void fs_mount(const std::string &host_root);
std::string fs_host_path(const std::string &rel);
std::string fs_join(const std::string &dir, const std::string &name);

/* Splits and walks a DOS path. long_names: components match a long name or
 * an alias, as the long-name services do; otherwise they are cut to 8.3 and
 * match an alias only, as the classic services do. */
fs_path fs_resolve(const char *dos_path, bool long_names);
fs_entry *fs_lookup(const std::string &dir, const std::string &component, bool long_names);
/* The directory that a resolved path names, or "" with *error set. */
bool fs_target_dir(const fs_path &p, bool long_names, std::string *dir, int *error);
/* "C:\..." for a directory and an optional entry in it. */
std::string fs_dos_path(const std::string &dir, const fs_entry *entry, bool short_form);
std::string fs_cwd(void);
void fs_set_cwd(const std::string &dir);

bool fs_valid_long_name(const std::string &name);
/* The 8.3 name a classic service makes of a component; "" if it makes none. */
std::string fs_classic_name(const std::string &component);
bool fs_has_wildcards(const std::string &s);
bool fs_match_long(const std::string &pattern, const fs_entry &e);
bool fs_match_classic(const std::string &pattern, const fs_entry &e);
bool fs_attrib_allowed(uint8_t attrib, uint8_t allowed, uint8_t required);

/* Makes a file or directory under the given name and records its entry. */
fs_entry *fs_create(const std::string &dir, const std::string &name, bool directory, uint8_t attrib);
bool fs_rename(const std::string &from_dir, const fs_entry &from, const std::string &to_dir,
               const std::string &to_name);
bool fs_remove(const std::string &dir, const fs_entry &e);
bool fs_truncate(const std::string &dir, const fs_entry &e);

uint64_t fs_now(void);
uint64_t fs_unix_to_file_time(int64_t unix_seconds);
int64_t fs_file_time_to_unix(uint64_t ft);
void fs_dos_date_time(uint64_t ft, uint16_t *date, uint16_t *time);

/* DOS file handles, shared by the services and the runtime's _open. */
int fs_open_handle(const std::string &host_path);
bool fs_close_handle(int handle);
int fs_handle_count(void);
void fs_close_all_handles(void);

int dos_error_errno(int code);
/* Stores a DOS error as the runtime does; returns -1. */
int fail_dos(int code);

void int21_reset(void);
void runtime_reset(void);

#endif

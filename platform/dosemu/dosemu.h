/* Control of the emulated DOS for tests: a fresh drive C: over a temporary
 * host directory, the long-name services switched on or off, counts and
 * registers of the requests made, and faults to inject. Paths given to the
 * dosemu_ helpers are relative to the root, long names joined by '/'. */
#ifndef DOSEMU_H
#define DOSEMU_H

#include <cstdint>
#include <string>

#include "dosemu_types.h"

/* A new empty drive C: (the last one is removed), the root current, long
 * names present (their absence signalled with the carry set), counters, faults, searches, handles and the heap's fault
 * cleared; errno, _doserrno and _timezone 0. */
void dosemu_reset(void);
/* Removes the drive's host directory. */
void dosemu_shutdown(void);
const char *dosemu_root(void);

/* false: every request of group 71h answers AX = 7100h. */
void dosemu_set_long_names(bool present);
/* Whether that answer comes with the carry set, as DOSBox gives it (the
 * default), or clear, as MS-DOS before version 7 leaves it. */
void dosemu_set_absence_carry(bool carry);

/* Requests by function: AX for group 71h (0x714E), AH otherwise (0x47). */
unsigned dosemu_requests(uint16_t function);
unsigned dosemu_total_requests(void);
/* The registers of the last request of that function as they came in. */
bool dosemu_last_request(uint16_t function, union REGS *regs, struct SREGS *segs);
/* Every later request of that function fails with the code (0 ends it). */
void dosemu_fail_service(uint16_t function, uint16_t error);
/* The next long-name search gets this handle (or the next one free). */
void dosemu_set_next_find_handle(uint16_t handle);
int dosemu_open_searches(void);
int dosemu_open_handles(void);
/* Closes a DOS file handle as the runtime's _close would: 0 or -1. */
int dosemu_close(int handle);
/* The share flag of the last _sopen or _fsopen. */
int dosemu_last_share_flag(void);

/* After n more successful far-heap allocations one fails (-1: none does). */
void dosemu_heap_fail_after(int n);
int dosemu_heap_blocks(void);
/* The size a live far-heap block was asked with; 0 for anything else. */
unsigned dosemu_block_size(const void *block);

bool dosemu_make_file(const char *path, const char *content);
bool dosemu_make_dir(const char *path);
bool dosemu_exists(const char *path);
std::string dosemu_read_file(const char *path);
/* The entry's 8.3 alias, "" when there is no such entry. */
std::string dosemu_alias(const char *path);
uint8_t dosemu_attrib(const char *path);
void dosemu_set_attrib(const char *path, uint8_t attrib);
/* File times: 100 ns units since 1601-01-01 UTC. */
void dosemu_set_times(const char *path, uint64_t create, uint64_t access, uint64_t write);
uint64_t dosemu_write_time(const char *path);
/* The current directory as a path from the root, "" at the root. */
std::string dosemu_cwd(void);

#endif

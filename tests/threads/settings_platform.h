// What the test build's settings and faults (settings.cpp) ask of each
// platform's part (settings_posix.cpp, settings_win32.cpp), which also
// puts the read faults into the platform's reading.
#ifndef TROVANE_SETTINGS_PLATFORM_H
#define TROVANE_SETTINGS_PLATFORM_H

#include <stddef.h>

// The calling thread's id; never 0.
unsigned long test_thread_id(void);

// Writes `why` to standard error and ends the process at once with exit
// code 70, neither allocating nor waiting on the program's threads.
[[noreturn]] void end_test_run(const char *why);

// Appends the byte `what` to the file at `path`, allocating nothing: it is
// called from inside the allocator.
void append_to_test_log(const char *path, char what);

// With TROVANE_TEST_READ_FAIL=N, reading fails after N bytes of input.
// Clips *n to what the read may take, and returns nonzero when it must
// fail instead; count_read then counts what it took.
int read_must_fail(size_t *n);
void count_read(long got);

#endif

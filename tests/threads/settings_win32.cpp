// The Windows part of the test build's settings: thread ids, the end of a
// run, and the read faults. The runtime's functions are reached through
// the import table, which the linker cannot wrap: the faults go into the
// program's own read_input.
#include <windows.h>
#include <stdio.h>
#include <string.h>

#include "settings_platform.h"

unsigned long test_thread_id(void)
{
    return GetCurrentThreadId();
}

// Ends the process at once, as the program's exit does once threads run.
void end_test_run(const char *why)
{
    HANDLE err = GetStdHandle(STD_ERROR_HANDLE);
    DWORD written;
    WriteFile(err, why, (DWORD)strlen(why), &written, 0);
    WriteFile(err, "\n", 1, &written, 0);
    TerminateProcess(GetCurrentProcess(), 70);
    for (;;)
        Sleep(INFINITE);
}

void append_to_test_log(const char *path, char what)
{
    HANDLE f = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, 0,
                           OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, 0);
    if (f == INVALID_HANDLE_VALUE)
        return;
    DWORD written;
    WriteFile(f, &what, 1, &written, 0);
    CloseHandle(f);
}

// Linked with --wrap for read_input.
extern "C" long __real__Z10read_inputP6_iobufPcj(FILE *fp, char *buf, size_t n);

extern "C" long __wrap__Z10read_inputP6_iobufPcj(FILE *fp, char *buf, size_t n)
{
    if (read_must_fail(&n))
        return -1;
    long got = __real__Z10read_inputP6_iobufPcj(fp, buf, n);
    count_read(got);
    return got;
}

// Windows start-up and streams: what the C runtime's text mode gives.
#include <errno.h>
#include <limits.h>
#include <windows.h>

#include "messages.h"
#include "platform.h"

// mingw's start-up code would expand wildcards in the arguments; the
// program does that itself, after shielding the pattern and template.
extern "C" {
int _dowildcard = 0;
}

const char stdin_name[] = MSG_STDIN_NAME;

FILE *open_input(const char *name)
{
    return fopen(name, "r");
}

// Fills `info` for a file on disk; 0 for consoles, pipes and devices.
static int disk_file_info(int fd, BY_HANDLE_FILE_INFORMATION *info)
{
    HANDLE h = (HANDLE)_get_osfhandle(fd);
    return h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_DISK &&
           GetFileInformationByHandle(h, info);
}

int input_is_output(FILE *fp)
{
    BY_HANDLE_FILE_INFORMATION in, out;
    if (!disk_file_info(_fileno(fp), &in) || !disk_file_info(_fileno(stdout), &out))
        return 0;
    return in.dwVolumeSerialNumber == out.dwVolumeSerialNumber &&
           in.nFileIndexHigh == out.nFileIndexHigh && in.nFileIndexLow == out.nFileIndexLow;
}

long read_input(FILE *fp, char *buf, size_t n)
{
    // _read counts in unsigned int, and the result must fit an int.
    if (n > INT_MAX)
        n = INT_MAX;
    for (;;) {
        int got = _read(_fileno(fp), buf, (unsigned)n);
        if (got >= 0)
            return got;
        if (errno != EINTR)
            return -1;
    }
}

void init_streams(void)
{
    // A console sees each line as it is written; elsewhere large blocks.
    if (!_isatty(_fileno(stdout)))
        setvbuf(stdout, 0, _IOFBF, 1 << 16);
}

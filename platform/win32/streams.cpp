// Windows start-up and streams: what the C runtime's text mode gives.
#include <errno.h>
#include <fcntl.h>
#include <limits.h>
#include <string.h>
#include <windows.h>

#include "messages.h"
#include "platform.h"

// mingw's start-up code would expand wildcards in the arguments; the
// program does that itself, after shielding the pattern and template.
extern "C" {
int _dowildcard = 0;
}

const char stdin_name[] = MSG_STDIN_NAME;

// The input file on disk that read_input reads as text itself, by its
// descriptor; -1: none. The runtime's text mode, which every other input
// keeps, looks at each byte alone; here the rare bytes are found with
// memchr, and a file on disk can be sought back to where a read must end.
static int own_text_fd = -1;

FILE *open_input(const char *name)
{
    own_text_fd = -1;
    FILE *fp = fopen(name, "rb");
    if (!fp)
        return 0;
    int fd = _fileno(fp);
    if (GetFileType((HANDLE)_get_osfhandle(fd)) == FILE_TYPE_DISK)
        own_text_fd = fd;
    else
        _setmode(fd, _O_TEXT);
    return fp;
}

// Where a file on disk lies: its volume and its index there, and when it
// last changed.
struct file_id {
    unsigned long long volume;
    unsigned char index[16];
    long long changed;
};

// Fills `id` for a file on disk; 0 for consoles, pipes and devices.
static int disk_file_id(int fd, file_id *id)
{
    HANDLE h = (HANDLE)_get_osfhandle(fd);
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK)
        return 0;
    memset(id, 0, sizeof *id);
    FILE_BASIC_INFO basic;
    if (GetFileInformationByHandleEx(h, FileBasicInfo, &basic, sizeof basic))
        id->changed = basic.ChangeTime.QuadPart;
    // Wine answers only this query for a handle it inherited from the
    // parent, such as a redirected standard output.
    FILE_ID_INFO fi;
    if (GetFileInformationByHandleEx(h, FileIdInfo, &fi, sizeof fi)) {
        id->volume = fi.VolumeSerialNumber;
        memcpy(id->index, &fi.FileId, sizeof fi.FileId);
        return 1;
    }
    // Systems before Windows 8 know only the older query.
    BY_HANDLE_FILE_INFORMATION b;
    if (!GetFileInformationByHandle(h, &b))
        return 0;
    id->volume = b.dwVolumeSerialNumber;
    memcpy(id->index, &b.nFileIndexLow, sizeof b.nFileIndexLow);
    memcpy(id->index + 4, &b.nFileIndexHigh, sizeof b.nFileIndexHigh);
    return 1;
}

int input_is_output(FILE *fp)
{
    file_id in, out;
    if (!disk_file_id(_fileno(fp), &in) || !disk_file_id(_fileno(stdout), &out))
        return 0;
    if (memcmp(in.index, out.index, sizeof in.index) != 0)
        return 0;
    if (in.volume == out.volume)
        return 1;
    // Wine gives an inherited handle volume 0; the same index on another
    // volume is then told apart by the time the file last changed.
    return (in.volume == 0 || out.volume == 0) && in.changed == out.changed;
}

static long read_fd(int fd, char *buf, size_t n)
{
    // _read counts in unsigned int, and the result must fit an int.
    if (n > INT_MAX)
        n = INT_MAX;
    for (;;) {
        int got = _read(fd, buf, (unsigned)n);
        if (got >= 0)
            return got;
        if (errno != EINTR)
            return -1;
    }
}

// A CR that ends what was read: the byte after it in the file decides.
// Returns the byte that stands for it: LF for CR LF, else CR, the byte
// after it left to be read next.
static char last_cr(int fd)
{
    char next;
    if (read_fd(fd, &next, 1) != 1)
        return '\r';
    if (next == '\n')
        return '\n';
    _lseeki64(fd, -1, SEEK_CUR);
    return '\r';
}

// Makes the `got` bytes at buf, just read from fd, what the runtime's text
// mode gives: a Ctrl-Z ends the file (the file is sought back to it, so
// that every later read ends there too), CR LF is one LF, and any other CR
// stays. Returns their count, or -1 on an error.
static long as_text(int fd, char *buf, long got)
{
    char *end = buf + got;
    char *stop = (char *)memchr(buf, 0x1a, (size_t)got);
    if (stop) {
        if (_lseeki64(fd, stop - end, SEEK_CUR) < 0)
            return -1;
        end = stop;
    }
    char *cr = (char *)memchr(buf, '\r', (size_t)(end - buf));
    if (!cr)
        return end - buf;
    char *to = cr;
    while (cr) {
        // From a CR to the next one or to the end.
        char *from = cr;
        if (cr + 1 == end)
            *cr = last_cr(fd);
        else if (cr[1] == '\n')
            from++;
        cr = cr + 1 < end ? (char *)memchr(cr + 1, '\r', (size_t)(end - cr - 1)) : 0;
        size_t n = (size_t)((cr ? cr : end) - from);
        memmove(to, from, n);
        to += n;
    }
    return to - buf;
}

long read_input(FILE *fp, char *buf, size_t n)
{
    int fd = _fileno(fp);
    long got = read_fd(fd, buf, n);
    return got > 0 && fd == own_text_fd ? as_text(fd, buf, got) : got;
}

// Standard output is a console, which sees each write as it is made.
static int to_console;

// What write_text has translated and not yet handed to the stream.
static char pending[16384];
static size_t pending_len;

static int hand_on(void)
{
    size_t n = pending_len;
    pending_len = 0;
    return fwrite(pending, 1, n, stdout) != n;
}

// Adds n bytes, and CR LF after them when `line_end` is set.
static int add_pending(const char *p, size_t n, int line_end)
{
    size_t need = n + (line_end ? 2 : 0);
    if (pending_len + need > sizeof pending && pending_len && hand_on())
        return 1;
    if (need > sizeof pending)
        return fwrite(p, 1, n, stdout) != n || (line_end && fwrite("\r\n", 1, 2, stdout) != 2);
    memcpy(pending + pending_len, p, n);
    pending_len += n;
    if (line_end) {
        pending[pending_len++] = '\r';
        pending[pending_len++] = '\n';
    }
    return 0;
}

// Stands in for the runtime's text mode, which writes its translation in
// pieces of a few KiB, a system call for each. REQUIRES: one thread
// writes the output.
int write_text(const char *p, size_t n, int line_end)
{
    const char *end = p + n;
    for (;;) {
        const char *nl = (const char *)memchr(p, '\n', (size_t)(end - p));
        if (!nl)
            break;
        if (add_pending(p, (size_t)(nl - p), 1))
            return 1;
        p = nl + 1;
    }
    if ((p < end || line_end) && add_pending(p, (size_t)(end - p), line_end))
        return 1;
    return hand_on() || (to_console && fflush(stdout) == EOF);
}

void init_streams(void)
{
    // Line ends are made CR LF by write_text.
    _setmode(_fileno(stdout), _O_BINARY);
    // A console sees each line as it is written; elsewhere large blocks.
    // The runtime takes the NUL device for a console too.
    DWORD mode;
    to_console = GetConsoleMode((HANDLE)_get_osfhandle(_fileno(stdout)), &mode);
    if (!to_console)
        setvbuf(stdout, 0, _IOFBF, 1 << 16);
}

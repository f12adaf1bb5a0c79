// Windows start-up and streams: what the C runtime's text mode gives.
#include <emmintrin.h>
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

// A console's stream has no buffer: each piece is written as it is, and
// the line is flushed.
static int write_console(const char *p, size_t n, int line_end)
{
    const char *end = p + n;
    for (;;) {
        const char *nl = (const char *)memchr(p, '\n', (size_t)(end - p));
        if (!nl)
            break;
        if (fwrite(p, 1, (size_t)(nl - p), stdout) != (size_t)(nl - p) ||
            fwrite("\r\n", 1, 2, stdout) != 2)
            return 1;
        p = nl + 1;
    }
    if ((p < end && fwrite(p, 1, (size_t)(end - p), stdout) != (size_t)(end - p)) ||
        (line_end && fwrite("\r\n", 1, 2, stdout) != 2))
        return 1;
    return fflush(stdout) == EOF;
}

// Copies bytes from `from` to `to`, LF made CR LF, while both have some
// left; the last byte of `to` is never half a CR LF. Returns the bytes
// read, and in *made the bytes written.
static size_t to_crlf_bytes(const char *from, size_t n, char *to, size_t room, size_t *made)
{
    const char *p = from, *end = from + n;
    char *q = to, *stop = to + room;
    while (p < end && stop - q >= 2) {
        char c = *p++;
        if (c == '\n')
            *q++ = '\r';
        *q++ = c;
    }
    *made = (size_t)(q - to);
    return (size_t)(p - from);
}

// The same, sixteen bytes at a time: each block is stored whole and its
// first LF, if any, overwritten with CR LF; the next block starts after it.
__attribute__((target("sse2"))) static size_t to_crlf_blocks(const char *from, size_t n, char *to,
                                                             size_t room, size_t *made)
{
    const char *p = from, *end = from + n;
    char *q = to, *stop = to + room;
    const __m128i lf = _mm_set1_epi8('\n');
    while (end - p >= 16 && stop - q >= 17) {
        __m128i v = _mm_loadu_si128((const __m128i *)p);
        _mm_storeu_si128((__m128i *)q, v);
        unsigned hits = (unsigned)_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf));
        if (!hits) {
            p += 16;
            q += 16;
            continue;
        }
        unsigned at = (unsigned)__builtin_ctz(hits);
        q[at] = '\r';
        q[at + 1] = '\n';
        p += at + 1;
        q += at + 2;
    }
    size_t tail;
    p += to_crlf_bytes(p, (size_t)(end - p), q, (size_t)(stop - q), &tail);
    *made = (size_t)(q - to) + tail;
    return (size_t)(p - from);
}

typedef size_t to_crlf_fn(const char *, size_t, char *, size_t, size_t *);
static to_crlf_fn *to_crlf = to_crlf_bytes;

// One byte into the stream, as the runtime's putc puts it: _flsbuf writes
// a full buffer out and starts the next with the byte.
static int put_byte(FILE *out, char c)
{
    if (out->_cnt > 0) {
        *out->_ptr++ = c;
        out->_cnt--;
        return 0;
    }
    return _flsbuf((unsigned char)c, out) == EOF;
}

// Stands in for the runtime's text mode, which writes its translation in
// pieces of a few KiB, a system call for each, and takes the stream's lock
// for every write: the translation goes straight into the stream's buffer,
// whose fields are msvcrt.dll's own. REQUIRES: one thread writes the
// output.
// Text is read and written through the program's own conversions: the
// system cannot copy a file's bytes to the output as they are.
long input_offset(FILE *)
{
    return -1;
}

int copy_input(FILE *, long, const char *p, size_t n, int line_end)
{
    return write_text(p, n, line_end);
}

int flush_text(void)
{
    return fflush(stdout) == EOF || ferror(stdout);
}

int write_text(const char *p, size_t n, int line_end)
{
    if (to_console)
        return write_console(p, n, line_end);
    FILE *out = stdout;
    const char *end = p + n;
    while (p < end) {
        if (out->_cnt < 2) {
            char c = *p++;
            if ((c == '\n' && put_byte(out, '\r')) || put_byte(out, c))
                return 1;
            continue;
        }
        size_t made;
        p += to_crlf(p, (size_t)(end - p), out->_ptr, (size_t)out->_cnt, &made);
        out->_ptr += made;
        out->_cnt -= (int)made;
    }
    return line_end && (put_byte(out, '\r') || put_byte(out, '\n'));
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
    if (__builtin_cpu_supports("sse2"))
        to_crlf = to_crlf_blocks;
}

// DOS streams over the runtime in platform/dos: reading inputs and
// standard output. Inputs are opened in open_input.cpp.
#include <io.h>

#include "messages.h"
#include "platform.h"

const char stdin_name[] = MSG_STDIN_NAME;

static long file_size(int fd)
{
    long at = _lseek(fd, 0, SEEK_CUR);
    long size = _lseek(fd, 0, SEEK_END);
    _lseek(fd, at, SEEK_SET);
    return size;
}

// MS-DOS tells no file's identity (DOSBox keeps no system file table to
// compare), but a file's size is one through each handle on it: the input
// is the output when growing the output file by a byte grows the input
// too. Devices are never the same file; the output's size and both
// positions are put back. Under MS-DOS itself a handle may keep the size
// the file had when it was opened, and the test then misses.
int input_is_output(FILE *fp)
{
    int in = fileno(fp);
    if (_isatty(1) || _isatty(in))
        return 0;
    long size = file_size(1);
    if (size < 0 || file_size(in) != size || _chsize(1, size + 1) != 0)
        return 0;
    int same = file_size(in) == size + 1;
    _chsize(1, size);
    return same;
}

long read_input(FILE *fp, char *buf, size_t n)
{
    return _read(fileno(fp), buf, n > 0xfff0 ? 0xfff0 : (unsigned)n);
}

// The runtime's text mode makes each line end CR LF.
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
    return (n && fwrite(p, 1, n, stdout) != n) || (line_end && putc('\n', stdout) == EOF);
}

void init_streams(void)
{
    // A console sees each line as it is written.
    if (_isatty(fileno(stdout)))
        setvbuf(stdout, 0, _IOLBF, BUFSIZ);
}

// Host streams: opening inputs, reading them, and standard output.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include "messages.h"
#include "platform.h"
#include "threads.h"

const char stdin_name[] = MSG_STDIN_NAME;

FILE *open_input(const char *name)
{
    FILE *fp = fopen(name, "r");
    if (!fp)
        return 0;
    struct stat st;
    if (fstat(fileno(fp), &st) != 0 || S_ISDIR(st.st_mode)) {
        fclose(fp);
        return 0;
    }
    return fp;
}

int input_is_output(FILE *fp)
{
    struct stat in, out;
    if (fstat(fileno(fp), &in) != 0 || fstat(STDOUT_FILENO, &out) != 0)
        return 0;
    // Devices and pipes read back nothing that was written to them.
    return S_ISREG(in.st_mode) && in.st_dev == out.st_dev && in.st_ino == out.st_ino;
}

long read_input(FILE *fp, char *buf, size_t n)
{
    for (;;) {
        ssize_t got = read(fileno(fp), buf, n);
        if (got >= 0)
            return (long)got;
        if (errno != EINTR)
            return -1;
    }
}

// Standard output is written through a buffer of the program's own: the
// stream's costs a call and a lock for each piece, and most pieces are one
// line. A terminal sees each piece as it is written.
static char out_buf[1 << 16];
static size_t out_len;
static int out_failed;   // a write failed: every one after fails too
static int out_at_once;  // standard output is a terminal

static int write_all(const char *p, size_t n)
{
    while (n) {
        ssize_t k = write(STDOUT_FILENO, p, n);
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0)
            return 1;
        p += k;
        n -= (size_t)k;
    }
    return 0;
}

int flush_text(void)
{
    if (out_len && !out_failed)
        out_failed = write_all(out_buf, out_len);
    out_len = 0;
    return out_failed;
}

int write_text(const char *p, size_t n, int line_end)
{
    if (n + 1 > sizeof out_buf - out_len) {
        if (flush_text())
            return 1;
        if (n >= sizeof out_buf) {
            // Large pieces go out as they are.
            if (!out_failed)
                out_failed = write_all(p, n);
            n = 0;
        }
    }
    if (out_failed)
        return 1;
    memcpy(out_buf + out_len, p, n);
    out_len += n;
    if (line_end)
        out_buf[out_len++] = '\n';
    return out_at_once ? flush_text() : 0;
}

long input_offset(FILE *fp)
{
    struct stat st;
    int fd = fileno(fp);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))
        return -1;
    off_t at = lseek(fd, 0, SEEK_CUR);
    return at < 0 ? -1 : (long)at;
}

// Runs of input shorter than this go through the output buffer: a call of
// the system for each would cost more than the copying it spares.
#define SPLICE_LEAST (16 << 10)

static int may_splice;   // standard output is a pipe, and the system has not refused

// The system moves the file's pages into the output pipe: the bytes are
// not copied into the pipe. Where it will not, or the file holds fewer
// bytes than were read (it was cut short meanwhile), the bytes read go out.
int copy_input(FILE *fp, long at, const char *p, size_t n, int line_end)
{
    if (at < 0 || n < SPLICE_LEAST || !may_splice)
        return write_text(p, n, line_end);
    if (flush_text())
        return 1;
    loff_t from = at;
    size_t done = 0;
    while (done < n) {
        ssize_t k = splice(fileno(fp), &from, STDOUT_FILENO, 0, n - done, SPLICE_F_MOVE);
        if (k > 0) {
            done += (size_t)k;
            continue;
        }
        if (k < 0 && errno == EINTR)
            continue;
        if (k < 0 && errno == EPIPE)
            return 1;   // as a write there: the reader is gone
        if (k < 0 && errno != EAGAIN)
            may_splice = 0;
        break;
    }
    return write_text(p + done, n - done, line_end);
}

void widen_output_pipe(size_t n)
{
    int now = fcntl(STDOUT_FILENO, F_GETPIPE_SZ);
    if (now >= 0 && (size_t)now < n)
        fcntl(STDOUT_FILENO, F_SETPIPE_SZ, (int)n);
}

// With standard output closed, the first file opened would become it, and
// an input would be taken for the output. A descriptor that fails every
// write holds its place: writing then fails as to a full disk.
static void hold_closed_output(void)
{
    if (fcntl(STDOUT_FILENO, F_GETFD) != -1 || errno != EBADF)
        return;
    int fd = open("/dev/null", O_RDONLY);
    if (fd < 0 || fd == STDOUT_FILENO)
        return;
    dup2(fd, STDOUT_FILENO);
    close(fd);   // standard input stays as closed as it was
}

static void flush_at_exit(void)
{
    flush_text();
}

void init_streams(void)
{
    hold_closed_output();
    struct stat st;
    may_splice = fstat(STDOUT_FILENO, &st) == 0 && S_ISFIFO(st.st_mode);
    out_at_once = isatty(STDOUT_FILENO);
    // What is held back goes out at exit, as the stream's would.
    atexit(flush_at_exit);
    // A pipe that holds a few blocks of the buffer lets the program write on
    // while the reader catches up, where one block filled it and each write
    // waited for the reader.
    widen_output_pipe(1 << 20);
}

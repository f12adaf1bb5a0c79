// Host streams: opening inputs, reading them, and standard output.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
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

int write_text(const char *p, size_t n, int line_end)
{
    return (n && fwrite(p, 1, n, stdout) != n) || (line_end && putc('\n', stdout) == EOF);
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

void init_streams(void)
{
    hold_closed_output();
    // A terminal sees each line as it is written; elsewhere large blocks.
    // glibc sizes a buffer it allocates itself by the file's block size
    // (4 KiB for a pipe) whatever size is asked, so the buffer is ours.
    static char out_buf[1 << 16];
    if (!isatty(STDOUT_FILENO))
        setvbuf(stdout, out_buf, _IOFBF, sizeof out_buf);
    // A pipe that holds a few of those blocks lets the program write on
    // while the reader catches up, where one block filled it and each write
    // waited for the reader.
    widen_output_pipe(1 << 20);
}

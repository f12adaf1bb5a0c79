// The host's part of the test build's settings: thread ids, the end of a
// run, and the read faults, put into the C library's read.
#include <errno.h>
#include <fcntl.h>
#include <string.h>
#include <unistd.h>

#include "settings_platform.h"

unsigned long test_thread_id(void)
{
    return (unsigned long)gettid();
}

void end_test_run(const char *why)
{
    ssize_t ignored = write(STDERR_FILENO, why, strlen(why));
    ignored = write(STDERR_FILENO, "\n", 1);
    (void)ignored;
    _exit(70);
}

void append_to_test_log(const char *path, char what)
{
    int fd = open(path, O_WRONLY | O_APPEND | O_CREAT, 0644);
    if (fd < 0)
        return;
    ssize_t ignored = write(fd, &what, 1);
    (void)ignored;
    close(fd);
}

// Linked with --wrap=read: every read of the program comes here.
extern "C" ssize_t __real_read(int fd, void *buf, size_t n);

extern "C" ssize_t __wrap_read(int fd, void *buf, size_t n)
{
    if (read_must_fail(&n)) {
        errno = EIO;
        return -1;
    }
    ssize_t got = __real_read(fd, buf, n);
    count_read((long)got);
    return got;
}

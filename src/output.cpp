#include <stdio.h>
#include <stdlib.h>

#include "messages.h"
#include "output.h"

[[noreturn]] static void output_failed(void)
{
    fputs(MSG_CANNOT_WRITE, stderr);
    exit(2);
}

void write_line(const char *p, size_t n)
{
    if (n && fwrite(p, 1, n, stdout) != n)
        output_failed();
    // Not putc: Wine's C runtime flushes the stream at each putc of a line
    // end, which made one system call of every line.
    if (fwrite("\n", 1, 1, stdout) != 1)
        output_failed();
}

void write_lines(const char *p, size_t n)
{
    if (n && p[n - 1] == '\n') {
        if (fwrite(p, 1, n, stdout) != n)
            output_failed();
        return;
    }
    write_line(p, n);
}

void finish_output(void)
{
    if (fflush(stdout) == EOF || ferror(stdout))
        output_failed();
}

/*
 * Hands output to the platform layer; a failure reported there ends the process with exit code 2,
 * so callers check nothing.
 */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "messages.h"
#include "output.h"
#include "platform.h"

[[noreturn]] static void output_failed(void)
{
    fputs(MSG_CANNOT_WRITE, stderr);
    exit(2);
}

void write_line(const char *p, size_t n)
{
    if (write_text(p, n, 1))
        output_failed();
}

void write_lines(const char *p, size_t n)
{
    // Testing !n first keeps p[n - 1] inside the buffer; zero bytes still give one line end.
    if (write_text(p, n, !n || p[n - 1] != '\n'))
        output_failed();
}

void write_input(FILE *fp, long at, const char *p, size_t n)
{
    if (copy_input(fp, at, p, n, !n || p[n - 1] != '\n'))
        output_failed();
}

void write_name(const char *name)
{
    write_line(name, strlen(name));
    finish_output();
}

void finish_output(void)
{
    // Nonzero also when an earlier write failed.
    if (flush_text())
        output_failed();
}

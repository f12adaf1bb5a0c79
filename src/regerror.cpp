/*
 * Prints a fatal message to standard error, then ends the process.
 */
#include <stdio.h>
#include <stdlib.h>

#include "messages.h"
#include "regexp.h"

void my_regerror(const char *s)
{
    fprintf(stderr, MSG_REGEX_ERROR, s);
    exit(2);
}

void my_regfail(const char *msg)
{
    fputs(msg, stderr);
    exit(2);
}

void my_regabort(const char *msg)
{
    // Without this, _Exit may drop buffered output.
    fflush(stdout);
    fputs(msg, stderr);
    fflush(stderr);
    _Exit(2);
}

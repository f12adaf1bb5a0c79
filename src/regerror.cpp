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

#include <stdio.h>
#include <stdlib.h>

#include "messages.h"
#include "parallel.h"
#include "regexp.h"

void my_regerror(const char *s)
{
    hand_back_line();   // a worker thread's error is told in its place, by the main thread
    fprintf(stderr, MSG_REGEX_ERROR, s);
    exit(2);
}

void my_regfail(const char *msg)
{
    hand_back_line();
    fputs(msg, stderr);
    exit(2);
}

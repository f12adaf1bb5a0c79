#include <stdio.h>
#include <stdlib.h>

#include "regexp.h"

void my_regerror(const char *s)
{
    fprintf(stderr, "regular string error: %s", s);
    exit(2);
}

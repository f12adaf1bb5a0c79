// How DOS and Windows read a file argument: / and - begin switches, and a
// directory prefix ends at the last \ or /, else at a drive's colon.
#include <string.h>

#include "platform.h"

size_t dir_prefix_len(const char *arg)
{
    const char *sep = 0;
    for (const char *p = arg; *p; p++)
        if (*p == '\\' || *p == '/')
            sep = p;
    if (!sep)
        sep = strchr(arg, ':');
    return sep ? (size_t)(sep - arg) + 1 : 0;
}

int arg_is_pattern(const char *arg)
{
    return arg[0] != '\0' && arg[0] != '-' && arg[0] != '/';
}

int arg_asks_help(const char *arg)
{
    return strcmp(arg, "--help") == 0 || strcmp(arg, "/?") == 0;
}

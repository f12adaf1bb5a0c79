// Windows directory search over the C runtime's find functions, which
// bring the system's wildcard rules (case-insensitive, * and ?).
#include <string.h>

#include "platform.h"

static void take_entry(dir_search *s)
{
    s->name = s->found.name;
    s->attrib = s->found.attrib;
}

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

int dir_first(dir_search *s, const char *pattern)
{
    s->handle = _findfirst(pattern, &s->found);
    if (s->handle == -1)
        return 1;
    take_entry(s);
    return 0;
}

int dir_next(dir_search *s)
{
    if (_findnext(s->handle, &s->found) != 0)
        return 1;
    take_entry(s);
    return 0;
}

void dir_end(dir_search *s)
{
    _findclose(s->handle);
    s->handle = -1;
}

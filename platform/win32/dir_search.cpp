// Windows directory search over the C runtime's find functions, which
// bring the system's wildcard rules (case-insensitive, * and ?).

#include "platform.h"

static void take_entry(dir_search *s)
{
    s->name = s->found.name;
    s->attrib = s->found.attrib;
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

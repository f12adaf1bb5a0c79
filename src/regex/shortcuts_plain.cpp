// The plain twin of the host's shortcuts: every line may match, and every
// search is my_regexec.
#include "shortcuts.h"

// The record of the shortcuts is the compiled pattern itself: one for
// each pattern, as each thread of the threaded filter needs, and nothing
// to allocate.
shortcuts *shortcuts_make(regexp *prog, const char *, const char *)
{
    return (shortcuts *)prog;
}

void shortcuts_free(shortcuts *)
{
}

size_t shortcuts_skip(shortcuts *, const char *, size_t, int)
{
    return 0;
}

int shortcuts_search(shortcuts *f, char *string, int len, int bol)
{
    return my_regexec((regexp *)f, string, len, bol);
}

int shortcuts_substitute(shortcuts *, char *, size_t, text_buf *)
{
    return WALK_NOT_TAKEN;
}

int shortcuts_audit(shortcuts *, const char *)
{
    return 0;
}

const char *shortcuts_audit_failure(const shortcuts *)
{
    return "";
}

long shortcuts_audit_count(const shortcuts *, int)
{
    return 0;
}

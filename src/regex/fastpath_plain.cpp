// The plain twin of the host's shortcuts: every line may match, and every
// search is my_regexec.
#include "fastpath.h"

struct fastpath {
    regexp *prog;
};

static fastpath plain;

fastpath *fastpath_make(regexp *prog, const char *, const char *)
{
    plain.prog = prog;
    return &plain;
}

void fastpath_free(fastpath *)
{
}

size_t fastpath_skip(fastpath *, const char *, size_t, int)
{
    return 0;
}

int fastpath_search(fastpath *f, char *string, int len, int bol)
{
    return my_regexec(f->prog, string, len, bol);
}

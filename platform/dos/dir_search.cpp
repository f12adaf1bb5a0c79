// DOS directory search through the long-file-name layer, and the streams
// of the runtime in platform/dos.
#include <io.h>

#include "messages.h"
#include "platform.h"

const char stdin_name[] = MSG_STDIN_NAME;

static void take_entry(dir_search *s)
{
    s->name = s->found.name;
    s->attrib = s->found.attrib;
}

int dir_first(dir_search *s, const char *pattern)
{
    if (_long_dos_findfirst((char *)pattern, 0, &s->found) != 0)
        return 1;
    take_entry(s);
    return 0;
}

int dir_next(dir_search *s)
{
    if (_long_dos_findnext(&s->found) != 0)
        return 1;
    take_entry(s);
    return 0;
}

void dir_end(dir_search *)
{
}

FILE *open_input(const char *name)
{
    return fopen(name, "r");
}

int input_is_output(FILE *)
{
    return 0;
}

long read_input(FILE *fp, char *buf, size_t n)
{
    return _read(fileno(fp), buf, n > 0xfff0 ? 0xfff0 : (unsigned)n);
}

void init_streams(void)
{
    // A console sees each line as it is written.
    if (_isatty(fileno(stdout)))
        setvbuf(stdout, 0, _IOLBF, BUFSIZ);
}

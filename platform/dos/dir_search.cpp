// DOS directory search through the long-file-name layer, and the streams
// of the runtime in platform/dos.
#include <errno.h>
#include <io.h>
#include <string.h>

#include "messages.h"
#include "platform.h"

const char stdin_name[] = MSG_STDIN_NAME;

static void take_entry(dir_search *s)
{
    s->name = s->found.name;
    s->attrib = s->found.attrib;
}

// MS-DOS reads names in the data segment alone, where the stack lies; the
// heap may hold them past it. A name longer than any MS-DOS path cannot
// be one, and is not copied.
#define PATH_ROOM 260

static int copy_name(char *low, const char *name)
{
    size_t n = strlen(name) + 1;
    if (n > PATH_ROOM)
        return 0;
    memcpy(low, name, n);
    return 1;
}

int dir_first(dir_search *s, const char *pattern)
{
    char low[PATH_ROOM];
    if (!copy_name(low, pattern) || _long_dos_findfirst(low, 0, &s->found) != 0)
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

// Through the long-name layer, so that a long name the expansion found
// opens by its short alias; without long-name services the layer calls
// fopen itself.
FILE *open_input(const char *name)
{
    char low[PATH_ROOM];
    if (!copy_name(low, name)) {
        errno = ENOENT;
        return 0;
    }
    return _long_fopen(low, (char *)"r");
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

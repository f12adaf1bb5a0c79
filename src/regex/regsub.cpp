#include "messages.h"
#include "regexp.h"

static void append(text_buf *dest, const char *p, size_t n)
{
    if (text_append(dest, p, n))
        my_regerror(MSG_MEMORY_EXHAUSTED);
}

void my_regsub(regexp *prog, const char *source, text_buf *dest)
{
    if (!prog || !source || !dest)
        my_regerror("NULL parm to regsub");
    if ((unsigned char)prog->program[0] != REGEXP_MAGIC)
        my_regerror("damaged regexp fed to regsub");

    const char *run = source;   // ordinary characters not yet copied
    const char *p = source;
    while (*p) {
        if (p[0] != '\\' || !(p[1] == '\\' || (p[1] >= '0' && p[1] <= '9'))) {
            p++;
            continue;
        }
        append(dest, run, (size_t)(p - run));
        if (p[1] == '\\') {
            append(dest, "\\", 1);
        } else {
            int d = p[1] - '0';
            const char *from = prog->startp[d];
            const char *to = prog->endp[d];
            if (from && to) {
                if (to < from)
                    my_regerror("damaged match string");
                // Copied by length: NUL bytes of the input are kept.
                append(dest, from, (size_t)(to - from));
            }
        }
        p += 2;
        run = p;
    }
    append(dest, run, (size_t)(p - run));
}

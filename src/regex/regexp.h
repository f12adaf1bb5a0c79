// The compiled-pattern record and the pattern layer's entry points, over
// the GNU regular-expression library.
#ifndef TROVANE_REGEXP_H
#define TROVANE_REGEXP_H

#include <sys/types.h>
#include <regex.h>

#include "textbuf.h"

#define NSUBEXP 10
#define REGEXP_MAGIC 0x9C

struct regexp {
    re_pattern_buffer buffer;
    char *startp[NSUBEXP];   // entry 0 the match, 1 to 9 the groups; null if none
    char *endp[NSUBEXP];
    // Kept between searches: the library resizes it as the pattern needs,
    // so no search allocates once the first has sized it.
    re_registers regs;
    char program[1];         // REGEXP_MAGIC while the record is valid
};

// Nonzero makes my_regcomp fold the case of ASCII letters.
extern int reg_ic;

// Compiles `exp` with the syntax in re_syntax_options. Returns a new record,
// or null: after reporting the library's message, or silently when memory
// ran out.
regexp *my_regcomp(const char *exp);

// Searches the `len` bytes at `string` (len -1: up to its NUL). With `bol`
// zero the text continues a line: string[-1] must be readable and is used
// as context. Returns 1 and fills startp/endp, or 0 with all of them null.
int my_regexec(regexp *prog, char *string, int len, int bol);

// Points startp/endp at the first `count` registers of a search of `s`,
// and null for groups that took no part and for every entry after them.
void set_positions(regexp *prog, const char *s, const re_registers *regs, int count);

// Appends the expansion of template `source` for the last match to `dest`.
void my_regsub(regexp *prog, const char *source, text_buf *dest);

// Writes "regular string error: " and `s` to standard error and ends the
// process with exit code 2.
[[noreturn]] void my_regerror(const char *s);

#endif

// The compiled-pattern record and the pattern layer's entry points, over
// the GNU regular-expression library.
#ifndef TROVANE_REGEXP_H
#define TROVANE_REGEXP_H

#include <limits.h>
#include <sys/types.h>
#include <regex.h>

#include "textbuf.h"

#define NSUBEXP 10
#define REGEXP_MAGIC 0x9C

// The library's syntax word for the pattern language: POSIX extended
// regular expressions with the library's operators (\w, \<, \b, \` ...),
// classes in lists, intervals, back-references, `)` alone ordinary,
// `.` not matching NUL.
#define PATTERN_SYNTAX 0x3B2DC

// What re_search gives besides the start of a match.
enum { REGEX_NO_MATCH = -1, REGEX_FAILED = -2 };   // failed: out of memory

// The longest text my_regexec can search. The library counts in int, and
// fails on a text of INT_MAX bytes as if memory had run out (measured with
// glibc: 2 GiB less two bytes is searched).
#define REGEX_TEXT_MAX ((size_t)INT_MAX - 1)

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
// or null with *error set to the library's message for the pattern, or to
// null when memory ran out.
regexp *my_regcomp(const char *exp, const char **error);

// Releases a record that my_regcomp made.
void my_regfree(regexp *prog);

// Searches the `len` bytes at `string` (len -1: up to its NUL). With `bol`
// zero the text continues a line: string[-1] must be readable and is used
// as context. Returns 1 and fills startp/endp; 0 with all of them null; or
// REGEX_FAILED, all of them null, when the library ran out of memory.
int my_regexec(regexp *prog, char *string, int len, int bol);

// Searches as my_regexec does, trying no start before string[from]: the
// same answer where no match begins before it.
int search_from(regexp *prog, char *string, int len, int bol, int from);

// Checks the arguments of a search as my_regexec does, reporting what is
// wrong through my_regerror, and gives its length (len -1: up to the NUL).
int search_length(const regexp *prog, const char *string, int len);

// Points startp/endp at the first `count` registers of a search of `s`,
// and null for groups that took no part and for every entry after them.
void set_positions(regexp *prog, const char *s, const re_registers *regs, int count);

// Appends the expansion of template `source` for the last match to `dest`.
// Returns 0, 1 when memory ran out (dest then holds part of it), or
// REGSUB_DAMAGED when a group the template reads ends before it begins.
enum { REGSUB_DAMAGED = 2 };
int my_regsub(regexp *prog, const char *source, text_buf *dest);

// The pattern layer's error exit, which the main thread takes for the
// failures the layer returns, and the layer itself for arguments no caller
// gives (a null pointer, a damaged record): writes "regular string error: "
// and `s` to standard error and ends the process with exit code 2.
[[noreturn]] void my_regerror(const char *s);

// Writes `msg` to standard error as it is and ends the process with exit
// code 2: the pattern layer's failures that are not the pattern's.
[[noreturn]] void my_regfail(const char *msg);

// As my_regfail, for a stack that overflowed in the library on another
// thread: that thread may have stopped holding the allocator's locks, so
// standard output is flushed and the process ends without the exit
// handlers, which may need them.
[[noreturn]] void my_regabort(const char *msg);

#endif

// What the portable sources ask of each platform. A platform's platform.h
// defines `struct dir_search` (with the members `name` and `attrib`) and
// LINE_BLOCK, then includes this file.
#ifndef TROVANE_PLATFORM_API_H
#define TROVANE_PLATFORM_API_H

#include <stddef.h>
#include <stdio.h>
#include <string.h>

#define DIR_ATTR_SUBDIR 0x10

// Begins a search for the wildcard `pattern` by the platform's rules.
// Returns 0 with the first entry in s->name and s->attrib, nonzero when
// nothing matches or the pattern cannot be searched (the search then needs
// no dir_end).
int dir_first(dir_search *s, const char *pattern);
// Returns 0 with the next entry ready, nonzero when none is left.
int dir_next(dir_search *s);
// Ends a search begun by a successful dir_first.
void dir_end(dir_search *s);

// Length of the directory prefix of a wildcard argument: what every name
// produced from it starts with.
size_t dir_prefix_len(const char *arg);
// Nonzero when an argument may be looked up as a wildcard pattern.
int arg_is_pattern(const char *arg);

// 0 when every one of argv[1] to argv[argc - 1] holds what was typed; else
// the index of the first that does not (the system could not give it in
// the code page in force), or -1 when memory ran out before it could tell.
int arg_not_as_typed(int argc, char **argv);

// Nonzero when `arg`, given alone, asks for the help text.
int arg_asks_help(const char *arg);

// Opens an input file for reading as text; null when it cannot be opened
// or names something that is not a file to read.
FILE *open_input(const char *name);

// Nonzero when the open input `fp` is the file that standard output
// writes to: reading it would read back the program's own output.
int input_is_output(FILE *fp);

// Reads up to n bytes of input into buf, without waiting for more than is
// at hand. Returns the count (> 0), 0 at the end of the input, or -1 on a
// read error.
long read_input(FILE *fp, char *buf, size_t n);

// The offset in its file where the next read of `fp` begins, where the
// platform may copy from there to standard output itself (copy_input);
// -1 when it may not.
long input_offset(FILE *fp);

// Writes n bytes of input, the bytes of fp from offset `at` on (-1: not
// known), as write_text does. Where the platform can, it has the system
// copy them from the file, which spares passing them through a buffer.
int copy_input(FILE *fp, long at, const char *p, size_t n, int line_end);

// Sets up the standard streams before anything is written.
void init_streams(void);

// Writes n bytes to standard output, and a line end after them when
// `line_end` is set, as the platform writes text (each line end as CR LF
// under Windows and DOS). Returns 0, or nonzero when the write failed.
int write_text(const char *p, size_t n, int line_end);

// Writes out what write_text holds back. Returns 0, or nonzero when a
// write failed, then or before.
int flush_text(void);

// The name -n prints for standard input.
extern const char stdin_name[];

// The regex library recurses once for each level of nesting while it
// compiles (about 700 bytes of stack each on the host), and deeper still
// on some searches. Pattern work runs on a stack of PATTERN_STACK_BASE
// and PATTERN_STACK_PER_BYTE for each byte of the longest argument, so
// that the library meets its own limits first (deep nesting then gives
// its message); where a platform can tell, an overflow that remains ends
// the program with MSG_STACK_OVERFLOW and exit code 2. The base is the
// usual main stack: a search that recurses without end costs memory and
// time that grow with the square of the depth before it overflows.
#define PATTERN_STACK_BASE ((size_t)8 << 20)
#define PATTERN_STACK_PER_BYTE ((size_t)1024)

// The stack for pattern work when the longest argument has `longest` bytes.
inline size_t pattern_stack_size(size_t longest)
{
    return PATTERN_STACK_BASE + PATTERN_STACK_PER_BYTE * longest;
}

// The length of the longest of argv[1] to argv[argc - 1]: what bounds the
// pattern.
inline size_t longest_arg(int argc, char **argv)
{
    size_t longest = 0;
    for (int i = 1; i < argc; i++) {
        size_t len = strlen(argv[i]);
        longest = len > longest ? len : longest;
    }
    return longest;
}

// Runs trovane_main(argc, argv) with that stack and that protection, and
// returns its result.
int run_guarded(int argc, char **argv);

// The program proper, which run_guarded runs.
int trovane_main(int argc, char **argv);

#endif

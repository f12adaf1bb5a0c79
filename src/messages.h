// Every text the program writes for its user, in one place, so that a
// change of wording is one edit here and the rows of the case table.
// Plain macros: the C sources of the DOS runtime read them too.
#ifndef TROVANE_MESSAGES_H
#define TROVANE_MESSAGES_H

#define MSG_USAGE                                                                  \
    "Usage: trovane [options] regular_string replace_string [file] [file] [...]\n" \
    "         -a: print arguments to stderr\n"                                     \
    "         -l: print only line with match\n"                                    \
    "         -n: print name only\n"

// --help alone: the usage, where the text comes from and goes, the exit
// codes and an example, on standard output.
#define MSG_HELP                                                               \
    MSG_USAGE                                                                  \
    "Reads standard input when no file is named. Writes to standard output\n"   \
    "only: no file is ever changed.\n"                                          \
    "Exit codes: 0 a line matched, 1 no line matched, 2 usage, pattern,\n"      \
    "input or output error, 3 out of memory while preparing the arguments.\n"   \
    "Example: trovane \"([0-9]+)-([0-9]+)\" \"\\2-\\1\" notes.txt > new.txt\n"  \
    "         writes the lines of notes.txt to new.txt, 10-20 turned into\n"    \
    "         20-10; notes.txt stays as it is.\n"

#define MSG_OUT_OF_MEMORY "Out of memory\n"
#define MSG_CANNOT_OPEN "Unable to open input file %s\n"
#define MSG_CANNOT_READ "Unable to read input file %s\n"
#define MSG_INPUT_IS_OUTPUT "Input file %s is also the output\n"
#define MSG_LINE_TOO_LONG "Line too long to hold in memory in %s\n"
#define MSG_LINE_OVER_LIMIT "Line too long in %s: lines longer than %lu bytes cannot be searched\n"
#define MSG_READ_NO_MEMORY "Out of memory while reading %s\n"
#define MSG_COMPILE_NO_MEMORY "Out of memory while compiling the regular string\n"
#define MSG_SEARCH_NO_MEMORY "Out of memory while searching\n"
#define MSG_CANNOT_WRITE "Unable to write output\n"

// Windows with a code page other than UTF-8: the system put ? or a
// look-alike in place of what it cannot hold. The argument's number, as
// it arrived; the name's directory part, as typed, and the name.
#define MSG_ARG_NOT_IN_CODE_PAGE \
    "Argument %d arrived as %s: this system's code page cannot hold what was typed\n"
#define MSG_NAME_NOT_IN_CODE_PAGE \
    "File %.*s%s: this system's code page cannot hold its name, and it has no short name\n"

// The pattern layer's exit writes its text behind this, with no line end.
#define MSG_REGEX_ERROR "regular string error: %s"

// The regex library recursed past the end of the stack.
#define MSG_STACK_OVERFLOW "Stack overflow in the regular expression library\n"

// What -n writes for standard input.
#define MSG_STDIN_NAME "(standard input)"

#endif

// The command line: what each typed argument is, and the input names.
#ifndef TROVANE_ARGS_H
#define TROVANE_ARGS_H

// What the command line asked for.
struct run_opts {
    int printargs;     // -a: echo the arguments before each input
    int all;           // cleared by -l: print lines without a match too
    int printname;     // -n: print the names of matching inputs only
    char *pattern;     // the pattern
    char *tmpl;        // the template
    char **inputs;     // input names, null-terminated; null: standard input
    int argc;          // the arguments as -a echoes them, file
    char **argv;       //   arguments replaced by their expansion
};

enum { ARGS_FILTER, ARGS_HELP, ARGS_VERSION };

// Reads the command line into `o` (which needs no starting values).
// Returns ARGS_HELP or ARGS_VERSION when that switch is the only argument,
// else ARGS_FILTER. Ends the process with the usage text (exit 2) when no
// pattern and template are given, with MSG_ARG_NOT_IN_CODE_PAGE (exit 2)
// when an argument does not hold what was typed, and with "Out of memory"
// (exit 3) when the arguments cannot be prepared.
int read_args(int argc, char **argv, run_opts *o);

#endif

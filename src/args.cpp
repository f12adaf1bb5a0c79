// One rule decides what each typed argument is: exact -a, -l, -n before
// the second file argument are options, the first two other arguments are
// the pattern and the template, and every other one is a file argument.
// Only file arguments go through wildcard expansion, so nothing it
// produces is ever taken for an option, the pattern or the template.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "args.h"
#include "messages.h"
#include "platform.h"
#include "wcard.h"

[[noreturn]] static void usage(void)
{
    fputs(MSG_USAGE, stderr);
    exit(2);
}

[[noreturn]] static void out_of_memory(void)
{
    fputs(MSG_OUT_OF_MEMORY, stderr);
    exit(3);
}

// Refuses an argument that does not hold what was typed: as a name it
// could name another file, as the pattern it would match something else.
[[noreturn]] static void not_as_typed(int i, const char *arg)
{
    fprintf(stderr, MSG_ARG_NOT_IN_CODE_PAGE, i, arg);
    exit(2);
}

// Applies `a` when it is an option. Returns 0 when it is none.
static int take_option(const char *a, run_opts *o)
{
    if (strcmp(a, "-a") == 0)
        o->printargs = 1;
    else if (strcmp(a, "-l") == 0)
        o->all = 0;
    else if (strcmp(a, "-n") == 0)
        o->printname = 1;
    else
        return 0;
    return 1;
}

// Stands in the vector for every argument that is no file argument while
// wildcards are expanded: expansion keeps an empty entry as it is, and
// this pointer tells it from an empty file argument.
static char held_place[] = "";

// Takes the options, the pattern and the template out of argv, leaving
// held_place behind, and keeps them in `held` in their order.
static void hold_non_files(int argc, char **argv, char **held, run_opts *o)
{
    int positional = 0;
    int n = 0;
    for (int i = 1; i < argc; i++) {
        char *a = argv[i];
        // From the second file argument on, every argument is a file.
        if (positional < 4 && take_option(a, o)) {
            held[n++] = a;
            argv[i] = held_place;
            continue;
        }
        if (++positional > 2)
            continue;
        if (positional == 1)
            o->pattern = a;
        else
            o->tmpl = a;
        held[n++] = a;
        argv[i] = held_place;
    }
    if (positional < 2)
        usage();
}

// Puts the held arguments back in their places of the expanded vector and
// collects every other entry as an input.
static void collect_inputs(run_opts *o, char **held, char **inputs)
{
    int n = 0;
    for (int i = 1; i < o->argc; i++) {
        if (o->argv[i] == held_place)
            o->argv[i] = *held++;
        else
            inputs[n++] = o->argv[i];
    }
    inputs[n] = 0;
    o->inputs = inputs;
    if (n)
        return;
    free(inputs);
    o->inputs = 0;
}

int read_args(int argc, char **argv, run_opts *o)
{
    run_opts start = { 0, 1, 0, 0, 0, 0, 0, 0 };
    *o = start;
    int lost = arg_not_as_typed(argc, argv);
    if (lost < 0)
        out_of_memory();
    if (lost)
        not_as_typed(lost, argv[lost]);
    if (argc == 2 && arg_asks_help(argv[1]))
        return ARGS_HELP;
    if (argc == 2 && strcmp(argv[1], "--version") == 0)
        return ARGS_VERSION;
    char **held = (char **)malloc((size_t)(argc > 1 ? argc : 1) * sizeof *held);
    if (!held)
        out_of_memory();
    hold_non_files(argc, argv, held, o);
    if (expand_wcard(&argc, &argv))
        out_of_memory();
    char **inputs = (char **)malloc((size_t)argc * sizeof *inputs);
    if (!inputs)
        out_of_memory();
    o->argc = argc;
    o->argv = argv;
    collect_inputs(o, held, inputs);
    free(held);
    return ARGS_FILTER;
}

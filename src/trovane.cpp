// trovane: replaces regular-expression matches in text, line by line.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "messages.h"
#include "parallel.h"
#include "platform.h"
#include "regexp.h"
#include "trovane.h"
#include "wcard.h"

// What the options and positional arguments asked for.
struct run_opts {
    int printargs;     // -a: echo the arguments before each input
    int all;           // cleared by -l: print lines without a match too
    int printname;     // -n: print the names of matching inputs only
    char **regstr;     // vector entry of the pattern
    char **replstr;    // vector entry of the template
    char **name;       // entry of the first input file; null: standard input
};

[[noreturn]] static void usage(void)
{
    fputs(MSG_USAGE, stderr);
    exit(2);
}

// Expands wildcards in the file arguments while the leading options, the
// pattern and the template are hidden behind empty strings, which
// expansion leaves alone and in place.
static void expand_args(int *argc, char ***argv)
{
    static char empty[] = "";
    int _argc = *argc;
    char **_argv = 0;
    if (_argc >= 1) {
        _argv = (char **)malloc((size_t)_argc * sizeof *_argv);
        if (!_argv) {
            fputs(MSG_OUT_OF_MEMORY, stderr);
            exit(3);
        }
        int i = 1;
        for (; i < _argc && (*argv)[i][0] == '-'; i++) {
            _argv[i] = (*argv)[i];
            (*argv)[i] = empty;
        }
        for (int k = 0; k < 2 && i < _argc; k++, i++) {
            _argv[i] = (*argv)[i];
            (*argv)[i] = empty;
        }
    }
    expand_wcard(argc, argv);   // on failure the arguments stay as typed
    if (!_argv)
        return;
    int i = 1;
    for (; i < _argc && _argv[i][0] == '-'; i++)
        (*argv)[i] = _argv[i];
    for (int k = 0; k < 2 && i < _argc && i < *argc; k++, i++)
        (*argv)[i] = _argv[i];
    free(_argv);
}

// Reads the options anywhere before the second file name; the scan stops
// at the fourth positional argument.
static void read_options(int argc, char **argv, run_opts *o)
{
    char ***item[3] = { &o->regstr, &o->replstr, &o->name };
    int n = 0;
    for (int l = 1; l < argc; l++) {
        const char *a = argv[l];
        if (strcmp(a, "-a") == 0) {
            o->printargs = 1;
        } else if (strcmp(a, "-l") == 0) {
            o->all = 0;
        } else if (strcmp(a, "-n") == 0) {
            o->printname = 1;
        } else {
            if (++n > 3)
                break;
            *item[n - 1] = &argv[l];
        }
    }
    if (!o->replstr)
        usage();
}

// Filters one input, setting *matched when a line of it matched. Returns
// LINE_END, or the error that ended the input.
static int filter_input(const run_opts *o, regexp *prog, fastpath *fast, line_reader *rd,
                        text_buf *buf1, const char *label, int *matched)
{
    char *text;
    size_t n;
    int at_end;
    int r;
    while ((r = peek_lines(rd, &text, &n, &at_end)) == LINE_OK) {
        char *line;
        size_t len;
        if (o->printname && *matched) {
            next_line(rd, &line, &len);   // the name is out; the rest only has to be read
            continue;
        }
        // Lines that cannot match go out as they came, all in one piece.
        size_t skip = fastpath_skip(fast, text, n, at_end);
        if (skip) {
            if (o->all && !o->printname)
                write_lines(text, skip);
            skip_bytes(rd, skip);
            continue;
        }
        next_line(rd, &line, &len);
        if (!fastpath_search(fast, line, (int)len, 1)) {
            if (o->all && !o->printname)
                write_line(line, len);
            continue;
        }
        *matched = 1;
        if (o->printname) {
            write_line(label, strlen(label));
            continue;
        }
        substitute_line(fast, prog, *o->replstr, line, len, buf1);
        write_line(buf1->data, buf1->len);
    }
    return r;
}

// Ends the run when an error ended the input.
static void input_ended(int r, const char *label)
{
    if (r == LINE_READ_ERROR) {
        fprintf(stderr, MSG_CANNOT_READ, label);
        exit(2);
    }
    if (r == LINE_NO_MEMORY) {
        fprintf(stderr, MSG_LINE_TOO_LONG, label);
        exit(2);
    }
}

// The expanded arguments, the compiled pattern and the buffers live until
// the process ends.
static char **args;
static regexp *prog;
static fastpath *fast;
static line_reader rd;
static text_buf buf1;

int main(int argc, char **argv)
{
    run_opts o = { 0, 1, 0, 0, 0, 0 };
    int changed = 1;

    init_streams();
    expand_args(&argc, &argv);
    args = argv;
    read_options(argc, args, &o);

    re_syntax_options = 0x3B2DC;
    prog = my_regcomp(*o.regstr);
    if (!prog)
        exit(2);
    fast = fastpath_make(prog, *o.regstr, *o.replstr);
    filter_job job = { o.all, o.printname, *o.regstr, *o.replstr, prog, fast };
    char **name = o.name;
    do {
        FILE *fp = stdin;
        const char *label = stdin_name;
        if (name) {
            label = *name;
            fp = open_input(*name);
            if (!fp) {
                fprintf(stderr, MSG_CANNOT_OPEN, *name);
                exit(2);
            }
        }
        if (o.printargs)
            for (int l = 1; l < argc; l++)
                fprintf(stderr, "%s\n", args[l]);
        int matched = 0;
        int r = filter_threaded(&job, fp, label, &matched);
        if (r == THREADS_DECLINED) {
            reader_start(&rd, fp);
            r = filter_input(&o, prog, fast, &rd, &buf1, label, &matched);
        }
        input_ended(r, label);
        if (matched)
            changed = 0;
        if (fp != stdin)
            fclose(fp);
        if (name)
            name++;
    } while (name && *name);

    finish_output();
    return changed;
}

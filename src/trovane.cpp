// trovane: replaces regular-expression matches in text, line by line.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "args.h"
#include "input.h"
#include "messages.h"
#include "output.h"
#include "parallel.h"
#include "platform.h"
#include "regexp.h"
#include "subst.h"

// Filters one input, setting *matched when a line of it matched. Returns
// LINE_END, or the error that ended the input.
static int filter_input(const run_opts *o, regexp *prog, shortcuts *fast, line_reader *rd,
                        text_buf *new_line, const char *label, int *matched)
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
        size_t skip = shortcuts_skip(fast, text, n, at_end);
        if (skip) {
            if (o->all && !o->printname)
                write_lines(text, skip);
            skip_bytes(rd, skip);
            continue;
        }
        next_line(rd, &line, &len);
        if (!shortcuts_search(fast, line, (int)len, 1)) {
            if (o->all && !o->printname)
                write_line(line, len);
            continue;
        }
        *matched = 1;
        if (o->printname) {
            write_line(label, strlen(label));
            continue;
        }
        if (substitute_line(fast, prog, o->tmpl, line, len, new_line)) {
            r = LINE_TOO_LONG;
            break;
        }
        write_line(new_line->data, new_line->len);
    }
    return r;
}

// Ends the run when an error ended the input.
static void input_ended(int r, const char *label)
{
    if (r == LINE_CANNOT_READ)
        fprintf(stderr, MSG_CANNOT_READ, label);
    else if (r == LINE_TOO_LONG)
        fprintf(stderr, MSG_LINE_TOO_LONG, label);
    else if (r == LINE_READ_NO_MEMORY)
        fprintf(stderr, MSG_READ_NO_MEMORY, label);
    else if (r == LINE_OVER_LIMIT)
        fprintf(stderr, MSG_LINE_OVER_LIMIT, label, (unsigned long)REGEX_TEXT_MAX);
    if (r != LINE_END)
        exit(2);
}

// Filters every input in turn. Returns the exit code: 0 when a line
// matched, 1 when none did, 2 when an input was passed over.
static int filter_inputs(const run_opts *o, regexp *prog, shortcuts *fast, line_reader *rd,
                         text_buf *new_line)
{
    filter_job job = { o->all, o->printname, o->pattern, o->tmpl, prog, fast };
    int changed = 1;
    int skipped = 0;
    char **name = o->inputs;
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
        if (input_is_output(fp)) {
            // Reading it would read back what is written, until the disk is full.
            fprintf(stderr, MSG_INPUT_IS_OUTPUT, label);
            skipped = 1;
        } else {
            if (o->printargs)
                for (int l = 1; l < o->argc; l++)
                    fprintf(stderr, "%s\n", o->argv[l]);
            int matched = 0;
            int r = filter_threaded(&job, fp, label, &matched);
            if (r == THREADS_DECLINED) {
                reader_start(rd, fp);
                r = filter_input(o, prog, fast, rd, new_line, label, &matched);
            }
            input_ended(r, label);
            if (matched)
                changed = 0;
        }
        if (fp != stdin)
            fclose(fp);
        if (name)
            name++;
    } while (name && *name);
    return skipped ? 2 : changed;
}

// The arguments, the compiled pattern and the buffers live until the
// process ends.
static run_opts opts;
static regexp *prog;
static shortcuts *fast;
static line_reader rd;
static text_buf new_line;

int trovane_main(int argc, char **argv)
{
    init_streams();
    switch (read_args(argc, argv, &opts)) {
    case ARGS_HELP:
        write_lines(MSG_HELP, strlen(MSG_HELP));
        finish_output();
        return 0;
    case ARGS_VERSION: {
        static const char version[] = "trovane " TROVANE_VERSION;
        write_line(version, sizeof version - 1);
        finish_output();
        return 0;
    }
    }
    re_syntax_options = PATTERN_SYNTAX;
    prog = my_regcomp(opts.pattern);
    if (!prog)
        my_regfail(MSG_COMPILE_NO_MEMORY);   // its only silent failure
    fast = shortcuts_make(prog, opts.pattern, opts.tmpl);
    int code = filter_inputs(&opts, prog, fast, &rd, &new_line);
    finish_output();
    return code;
}

int main(int argc, char **argv)
{
    return run_guarded(argc, argv);
}

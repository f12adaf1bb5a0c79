// trovane: replaces regular-expression matches in text, line by line.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "args.h"
#include "filter.h"
#include "input.h"
#include "messages.h"
#include "output.h"
#include "parallel.h"
#include "platform.h"
#include "regexp.h"

// Filters the input that rd reads, writing straight to the output; out
// notes whether a line matched. Under -n nothing of the input is read past
// its first match, as grep -l does: a pipe's writer then finds the pipe
// closed. Returns LINE_END, or the error that ended the input.
static int filter_input(const filter_job *job, line_reader *rd, direct_sink *out,
                        const char *label)
{
    int r = filter_lines(job, rd, out);
    if (r != LINE_OK)
        return r;
    write_name(label);
    return LINE_END;
}

// The message of each error of reading a line: LINE_X has MSG_X.
static const char *const line_errors[] = { MSG_CANNOT_READ, MSG_LINE_TOO_LONG, MSG_READ_NO_MEMORY,
                                           MSG_LINE_OVER_LIMIT };

// Ends the run when an error ended the input; the pattern layer's failures
// through its own exit.
static void input_ended(int r, const char *label)
{
    if (r == LINE_END)
        return;
    if (r == LINE_SEARCH_NO_MEMORY)
        my_regfail(MSG_SEARCH_NO_MEMORY);
    if (r == LINE_STACK_OVERFLOW) {
        flush_text();   // my_regabort flushes only the stream
        my_regabort(MSG_STACK_OVERFLOW);
    }
    if (r == LINE_DAMAGED_MATCH)
        my_regerror("damaged match string");
    fprintf(stderr, line_errors[LINE_CANNOT_READ - r], label, (unsigned long)REGEX_TEXT_MAX);
    exit(2);
}

// Filters every input in turn. Returns the exit code: 0 when a line
// matched, 1 when none did, 2 when an input was passed over.
static int filter_inputs(const run_opts *o, const filter_job *job, line_reader *rd,
                         direct_sink *out)
{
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
            out->matched = 0;
            int r = filter_threaded(job, fp, label, &out->matched);
            if (r == THREADS_DECLINED) {
                reader_start(rd, fp);
                r = filter_input(job, rd, out, label);
            }
            input_ended(r, label);
            if (out->matched)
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
static filter_job job;
static line_reader rd;
static direct_sink out;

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
    const char *error;
    regexp *prog = my_regcomp(opts.pattern, &error);
    if (!prog) {
        if (error)
            my_regerror(error);
        my_regfail(MSG_COMPILE_NO_MEMORY);
    }
    job = filter_job{ opts.all && !opts.printname, opts.printname, opts.pattern, opts.tmpl, prog,
                      shortcuts_make(prog, opts.pattern, opts.tmpl) };
    int code = filter_inputs(&opts, &job, &rd, &out);
    finish_output();
    return code;
}

int main(int argc, char **argv)
{
    return run_guarded(argc, argv);
}

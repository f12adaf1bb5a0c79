#include <stdlib.h>
#include <string.h>

#include "regexp.h"

int reg_ic = 0;

void set_positions(regexp *prog, const char *s, const re_registers *regs, int count)
{
    for (int i = 0; i < NSUBEXP; i++) {
        int took_part = i < count && regs->start[i] >= 0;
        prog->startp[i] = took_part ? (char *)s + regs->start[i] : 0;
        prog->endp[i] = took_part ? (char *)s + regs->end[i] : 0;
    }
}

static unsigned char *make_case_fold(void)
{
    unsigned char *fold = (unsigned char *)malloc(256);
    if (!fold)
        return 0;
    for (int i = 0; i < 256; i++)
        fold[i] = (unsigned char)i;
    for (int i = 'a'; i <= 'z'; i++)
        fold[i] = (unsigned char)(i - 32);
    return fold;
}

regexp *my_regcomp(const char *exp, const char **error)
{
    *error = 0;
    if (!exp)
        my_regerror("NULL argument");
    char *fastmap = (char *)malloc(256);
    if (!fastmap)
        return 0;
    unsigned char *fold = 0;
    if (reg_ic && !(fold = make_case_fold())) {
        free(fastmap);
        return 0;
    }
    regexp *prog = (regexp *)malloc(sizeof *prog);
    if (!prog) {
        free(fold);
        free(fastmap);
        return 0;
    }
    memset(prog, 0, sizeof *prog);
    prog->program[0] = (char)REGEXP_MAGIC;
    prog->buffer.translate = fold;
    prog->buffer.fastmap = fastmap;
    prog->buffer.buffer = 0;
    prog->buffer.allocated = 0;

    const char *msg = re_compile_pattern(exp, strlen(exp), &prog->buffer);
    if (!msg) {
        prog->buffer.regs_allocated = REGS_REALLOCATE;
        return prog;
    }
    regfree(&prog->buffer);
    free(prog);
    *error = msg;
    return 0;
}

void my_regfree(regexp *prog)
{
    // Where the library could not copy the groups it marks them
    // unallocated: they are then its to have freed, and may point at a
    // block it already gave back.
    if (prog->buffer.regs_allocated == REGS_REALLOCATE) {
        free(prog->regs.start);
        free(prog->regs.end);
    }
    regfree(&prog->buffer);
    free(prog);
}

int search_length(const regexp *prog, const char *string, int len)
{
    if (!prog || !string)
        my_regerror("NULL argument");
    if ((unsigned char)prog->program[0] != REGEXP_MAGIC)
        my_regerror("corrupted program");
    return len == -1 ? (int)strlen(string) : len;
}

int my_regexec(regexp *prog, char *string, int len, int bol)
{
    return search_from(prog, string, len, bol, 0);
}

int search_from(regexp *prog, char *string, int len, int bol, int from)
{
    len = search_length(prog, string, len);

    // Without bol, the byte before the text is searched along but never
    // starts a match: it is what ^, \< and \b see before the first byte.
    int k = bol ? 0 : 1;
    const char *s = string - k;
    int n = len + k;
    regoff_t r = re_search(&prog->buffer, s, n, k + from, n, &prog->regs);
    if (r < 0) {
        set_positions(prog, s, &prog->regs, 0);
        return r == REGEX_FAILED ? REGEX_FAILED : 0;
    }
    // Every group that took part is reported, also after one that did not.
    int groups = (int)prog->buffer.re_nsub + 1;
    set_positions(prog, s, &prog->regs,
                  groups < (int)prog->regs.num_regs ? groups : (int)prog->regs.num_regs);
    return 1;
}

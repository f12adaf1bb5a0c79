#include <stdlib.h>
#include <string.h>

#include "platform.h"
#include "wcard.h"

#define ARG_BLOCK 256

// The vector being expanded: what free_args must not release.
static char **caller_argv;
static int caller_argc;

static int is_callers(const char *entry)
{
    for (int i = 0; i < caller_argc; i++)
        if (caller_argv[i] == entry)
            return 1;
    return 0;
}

void free_args(int count, char **vector)
{
    for (int i = 1; i < count; i++)
        if (vector[i] && !is_callers(vector[i]))
            free(vector[i]);
}

int add_arg(char *entry, int *count, char ***vector)
{
    if (*count % ARG_BLOCK == 0) {
        size_t size = (size_t)(*count + ARG_BLOCK) * sizeof **vector;
        char **grown = (char **)realloc(*vector, size);
        if (!grown) {
            free_args(*count, *vector);
            return 1;
        }
        *vector = grown;
    }
    (*vector)[(*count)++] = entry;
    return 0;
}

// Appends the names that `arg` matches, or `arg` itself when it matches
// no name to take: a name typed outright is never dropped, and one that
// is a directory then fails to open with a message. Returns 0, or 1 when
// memory ran out.
static int add_matches(char *arg, int *count, char ***vector)
{
    dir_search s;
    if (dir_first(&s, arg))
        return add_arg(arg, count, vector);
    size_t prefix = dir_prefix_len(arg);
    int before = *count;
    do {
        if (s.name[0] == '.' || (s.attrib & DIR_ATTR_SUBDIR))
            continue;
        size_t len = strlen(s.name);
        char *full = (char *)malloc(prefix + len + 1);
        if (!full) {
            free_args(*count, *vector);
            dir_end(&s);
            return 1;
        }
        memcpy(full, arg, prefix);
        memcpy(full + prefix, s.name, len + 1);
        if (add_arg(full, count, vector)) {
            free(full);
            dir_end(&s);
            return 1;
        }
    } while (dir_next(&s) == 0);
    dir_end(&s);
    if (*count == before)
        return add_arg(arg, count, vector);
    return 0;
}

int expand_wcard(int *argc, char ***argv)
{
    if (*argc <= 1)
        return 0;
    caller_argv = *argv;
    caller_argc = *argc;
    char **vector = 0;
    int count = 0;
    int failed = add_arg((*argv)[0], &count, &vector);
    for (int i = 1; !failed && i < *argc; i++) {
        char *arg = (*argv)[i];
        if (!arg_is_pattern(arg))
            failed = add_arg(arg, &count, &vector);
        else
            failed = add_matches(arg, &count, &vector);
    }
    if (!failed)
        failed = add_arg(0, &count, &vector);
    caller_argv = 0;
    caller_argc = 0;
    if (failed) {
        free(vector);
        return 1;
    }
    *argc = count - 1;
    *argv = vector;
    return 0;
}

// Host directory search.
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "platform.h"

// Matches `name` against `pat`, where * stands for any run of bytes (a
// leading dot included) and ? for one byte; every other byte for itself.
static int wild_match(const char *pat, const char *name)
{
    const char *star = 0;   // last * seen, and where its run ended
    const char *resume = 0;
    while (*name) {
        if (*pat == '*') {
            star = pat++;
            resume = name;
        } else if (*pat == '?' || *pat == *name) {
            pat++;
            name++;
        } else if (star) {
            pat = star + 1;
            name = ++resume;
        } else {
            return 0;
        }
    }
    while (*pat == '*')
        pat++;
    return *pat == '\0';
}

static int is_directory(DIR *d, const struct dirent *e)
{
    if (e->d_type == DT_DIR)
        return 1;
    if (e->d_type != DT_UNKNOWN && e->d_type != DT_LNK)
        return 0;
    struct stat st;
    return fstatat(dirfd(d), e->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
}

size_t dir_prefix_len(const char *arg)
{
    const char *slash = strrchr(arg, '/');
    return slash ? (size_t)(slash - arg) + 1 : 0;
}

int arg_is_pattern(const char *arg)
{
    return arg[0] != '\0' && arg[0] != '-';
}

int arg_asks_help(const char *arg)
{
    return strcmp(arg, "--help") == 0;
}

// Looks a name up as it is, not by reading its whole directory: many
// plain names then cost what opening them costs. Returns 0 when it exists.
static int look_up_plain(dir_search *s, const char *pattern)
{
    struct stat st;
    if (s->pattern[0] == '\0' || stat(pattern, &st) != 0)
        return 1;
    s->name = s->pattern;
    s->attrib = S_ISDIR(st.st_mode) ? DIR_ATTR_SUBDIR : 0;
    return 0;
}

int dir_first(dir_search *s, const char *pattern)
{
    size_t prefix = dir_prefix_len(pattern);
    s->pattern = pattern + prefix;
    s->dir = 0;
    s->dir_copy = 0;
    // A name that exists as typed is that name alone, even with * or ?:
    // names that find prints are not expanded again.
    if (look_up_plain(s, pattern) == 0)
        return 0;
    if (!strpbrk(s->pattern, "*?"))
        return 1;
    s->dir_path = ".";
    if (prefix) {
        s->dir_copy = strndup(pattern, prefix);
        if (!s->dir_copy)
            return 1;
        s->dir_path = s->dir_copy;
    }
    s->dir = opendir(s->dir_path);
    if (!s->dir) {
        free(s->dir_copy);
        return 1;
    }
    if (dir_next(s)) {
        dir_end(s);
        return 1;
    }
    return 0;
}

int dir_next(dir_search *s)
{
    DIR *d = (DIR *)s->dir;
    struct dirent *e;
    if (!d)
        return 1;   // a plain name has its one entry
    while ((e = readdir(d)) != 0) {
        if (!wild_match(s->pattern, e->d_name))
            continue;
        s->name = e->d_name;
        s->attrib = is_directory(d, e) ? DIR_ATTR_SUBDIR : 0;
        return 0;
    }
    return 1;
}

void dir_end(dir_search *s)
{
    if (s->dir)
        closedir((DIR *)s->dir);
    free(s->dir_copy);
    s->dir = 0;
    s->dir_copy = 0;
}

// Whether the arguments hold what was typed. The system hands a program
// its command line in the code page in force: UTF-8 where the manifest's
// code page is honoured (Windows 10 1903 and later), else the ANSI code
// page, which puts ? or a look-alike in place of what it cannot hold.
#include <stdlib.h>
#include <wchar.h>
#include <windows.h>

#include "platform.h"

// The C runtime's own splitting of the wide command line, the same rules
// by which it made argv of the ANSI one.
struct wide_start_info {
    int new_mode;
};
extern "C" int __cdecl __wgetmainargs(int *argc, wchar_t ***argv, wchar_t ***env,
                                      int expand_wildcards, wide_start_info *info);

// 1 when `arg` in the code page in force reads as `wide`, 0 when not, -1
// when memory ran out.
static int reads_as(const char *arg, const wchar_t *wide)
{
    int n = MultiByteToWideChar(CP_ACP, 0, arg, -1, 0, 0);
    wchar_t *back = n ? (wchar_t *)malloc((size_t)n * sizeof *back) : 0;
    if (!back)
        return -1;
    MultiByteToWideChar(CP_ACP, 0, arg, -1, back, n);
    int same = wcscmp(back, wide) == 0;
    free(back);
    return same;
}

int arg_not_as_typed(int argc, char **argv)
{
    int wide_argc = 0;
    wchar_t **wide_argv = 0;
    wchar_t **wide_env = 0;
    wide_start_info info = { 0 };
    // Older runtimes return nothing: only the vector tells that it worked.
    __wgetmainargs(&wide_argc, &wide_argv, &wide_env, 0, &info);
    if (!wide_argv)
        return -1;
    for (int i = 1; i < argc; i++) {
        // A look-alike of a quote or a blank splits the line otherwise.
        if (i >= wide_argc)
            return i;
        int same = reads_as(argv[i], wide_argv[i]);
        if (same <= 0)
            return same < 0 ? -1 : i;
    }
    return argc < wide_argc ? argc - 1 : 0;
}

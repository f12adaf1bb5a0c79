// Windows directory search over the system's wide find functions, which
// bring its wildcard rules (case-insensitive, * and ?). Names are handed
// on in the code page in force, in which the C runtime opens them.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <wchar.h>

#include "find_names.h"
#include "messages.h"

int name_in_code_page(const wchar_t *wide, char *out)
{
    if (!WideCharToMultiByte(CP_ACP, 0, wide, -1, out, DIR_NAME_ROOM, 0, 0)) {
        out[0] = '\0';
        return 0;
    }
    // A code page puts ? or a look-alike ("best fit": A for U+0100) in
    // place of what it cannot hold; read back, such a name differs.
    wchar_t back[MAX_PATH];
    int n = MultiByteToWideChar(CP_ACP, 0, out, -1, back, MAX_PATH);
    return n != 0 && wcscmp(back, wide) == 0;
}

int take_found(dir_search *s, const WIN32_FIND_DATAW *found)
{
    s->name = s->name_buf;
    s->attrib = found->dwFileAttributes;
    if (name_in_code_page(found->cFileName, s->name_buf))
        return 0;
    // The expansion passes over these whatever they are called.
    if (found->cFileName[0] == L'.' || (s->attrib & DIR_ATTR_SUBDIR))
        return 0;
    char short_name[DIR_NAME_ROOM];
    if (!found->cAlternateFileName[0] || !name_in_code_page(found->cAlternateFileName, short_name))
        return 1;
    strcpy(s->name_buf, short_name);
    return 0;
}

// Takes the entry in `found`, or ends the run when its file cannot be
// named: under a name with characters replaced the C runtime would open
// another file, or none.
static void take_entry(dir_search *s, const WIN32_FIND_DATAW *found)
{
    if (take_found(s, found) == 0)
        return;
    fprintf(stderr, MSG_NAME_NOT_IN_CODE_PAGE, (int)dir_prefix_len(s->pattern), s->pattern,
            s->name_buf);
    exit(2);
}

int dir_first(dir_search *s, const char *pattern)
{
    // The pattern is an argument, which holds what was typed.
    int n = MultiByteToWideChar(CP_ACP, 0, pattern, -1, 0, 0);
    wchar_t *wide = n ? (wchar_t *)malloc((size_t)n * sizeof *wide) : 0;
    if (!wide)
        return 1;
    MultiByteToWideChar(CP_ACP, 0, pattern, -1, wide, n);
    WIN32_FIND_DATAW found;
    s->handle = FindFirstFileW(wide, &found);
    free(wide);
    if (s->handle == INVALID_HANDLE_VALUE)
        return 1;
    s->pattern = pattern;
    take_entry(s, &found);
    return 0;
}

int dir_next(dir_search *s)
{
    WIN32_FIND_DATAW found;
    if (!FindNextFileW(s->handle, &found))
        return 1;
    take_entry(s, &found);
    return 0;
}

void dir_end(dir_search *s)
{
    FindClose(s->handle);
    s->handle = INVALID_HANDLE_VALUE;
}

// How the Windows directory search names what it finds.
#ifndef TROVANE_FIND_NAMES_H
#define TROVANE_FIND_NAMES_H

#include <windows.h>

#include "platform.h"

// Writes `wide` into out (DIR_NAME_ROOM bytes) in the code page in force.
// Returns nonzero when those bytes read back as `wide` itself, so that the
// C runtime opens this very file by them.
int name_in_code_page(const wchar_t *wide, char *out);

// Sets s->name and s->attrib from `found`: the name in the code page in
// force, else its short name for a file the expansion may take. Returns
// 0, or 1 when neither holds, with s->name in the code page as far as it
// goes (? for what it cannot hold).
int take_found(dir_search *s, const WIN32_FIND_DATAW *found);

#endif

// How the Windows directory search names what it finds, where the code
// page in force is 1252 (Wine's under an English or C locale): a name it
// holds is given as it is, one it cannot hold by the file's short name,
// and a file with neither is refused. Found records are made up here, for
// what Wine's drives never give: a long name without a short one.
#include <stdio.h>
#include <string.h>

#include "find_names.h"

struct name_case {
    const char *what;
    const wchar_t *name;
    const wchar_t *short_name;
    unsigned attrib;
    int refused;
    const char *given;   // s->name when not refused; 0: any
};

static const name_case cases[] = {
    { "ASCII name", L"abc.txt", L"", FILE_ATTRIBUTE_ARCHIVE, 0, "abc.txt" },
    { "a name the code page holds keeps it", L"caf\u00e9.txt", L"CAF_~1.TXT",
      FILE_ATTRIBUTE_ARCHIVE, 0, "caf\xe9.txt" },
    { "Cyrillic: the short name", L"\u043f\u0440\u0438.txt", L"___~1.TXT",
      FILE_ATTRIBUTE_ARCHIVE, 0, "___~1.TXT" },
    { "emoji (a surrogate pair): the short name", L"\U0001F600smile.txt", L"__SMIL~1.TXT",
      FILE_ATTRIBUTE_HIDDEN, 0, "__SMIL~1.TXT" },
    { "best fit would give Ab.txt: the short name", L"\u0100b.txt", L"_B~1.TXT",
      FILE_ATTRIBUTE_ARCHIVE, 0, "_B~1.TXT" },
    { "CJK without a short name", L"\u65e5\u672c.txt", L"", FILE_ATTRIBUTE_ARCHIVE, 1, 0 },
    { "best fit without a short name", L"\u0100b.txt", L"", FILE_ATTRIBUTE_ARCHIVE, 1, 0 },
    { "a short name the code page cannot hold either", L"\u65e5\u672c.txt", L"\u65e5~1.TXT",
      FILE_ATTRIBUTE_ARCHIVE, 1, 0 },
    { "a directory is passed over, not refused", L"\u65e5\u672c", L"",
      FILE_ATTRIBUTE_DIRECTORY, 0, 0 },
    // Its name must keep the dot that tells the expansion to pass it over.
    { "a dot name is passed over, not refused", L".\u65e5", L"", FILE_ATTRIBUTE_ARCHIVE, 0,
      ".?" },
};

static int check(const name_case &c)
{
    WIN32_FIND_DATAW found;
    memset(&found, 0, sizeof found);
    found.dwFileAttributes = c.attrib;
    wcscpy(found.cFileName, c.name);
    wcscpy(found.cAlternateFileName, c.short_name);
    dir_search s;
    int refused = take_found(&s, &found);
    if (refused != c.refused) {
        printf("FAIL %s: %s\n", c.what, refused ? "refused" : "taken");
        return 1;
    }
    if (!refused && ((c.given && strcmp(s.name, c.given) != 0) || s.attrib != c.attrib)) {
        printf("FAIL %s: gave %s (attributes %x)\n", c.what, s.name, s.attrib);
        return 1;
    }
    return 0;
}

int main()
{
    if (GetACP() != 1252) {
        printf("FAIL the code page in force is %u, not 1252\n", GetACP());
        return 1;
    }
    int failed = 0;
    for (const name_case &c : cases)
        failed += check(c);
    printf("%d of %d cases failed\n", failed, (int)(sizeof cases / sizeof cases[0]));
    return failed != 0;
}

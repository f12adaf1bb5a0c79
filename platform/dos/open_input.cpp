// Opening the inputs of the DOS build. Built for the host as well, over
// the emulated DOS of platform/dosemu (tests/longname/input_test.cpp).
#include <string.h>

#include "platform.h"

int dos_copy_name(char *low, const char *name)
{
    size_t n = strlen(name) + 1;
    if (n > DOS_PATH_ROOM)
        return 0;
    memcpy(low, name, n);
    return 1;
}

// Through the long-name layer, so that a long name the expansion found
// opens by its short alias; without long-name services the layer calls
// fopen itself.
FILE *open_input(const char *name)
{
    char low[DOS_PATH_ROOM];
    if (!dos_copy_name(low, name)) {
        errno = ENOENT;
        return 0;
    }
    return _long_fopen(low, (char *)"r");
}

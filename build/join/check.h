// The check of a joined file: the DOS program's header against the file,
// and the Windows image's headers behind it.
#ifndef JOIN_CHECK_H
#define JOIN_CHECK_H

#include <string>
#include <vector>

#include "bytes.h"

struct check_log {
    std::vector<std::string> lines;  // each check, "ok    ..." or "FAULT ..."
    int faults;
};

// Checks b as a joined file and logs every check made. Checks that depend
// on a broken structure are left out after its fault.
void check_joined(const bytes &b, check_log &log);

#endif

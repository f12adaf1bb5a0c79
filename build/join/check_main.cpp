// trovane-check FILE: checks that FILE is a sound joined DOS and Windows
// executable, telling each check; exits 1 on any fault.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include "bytes.h"
#include "check.h"

int main(int argc, char **argv)
{
    if (argc != 2) {
        fprintf(stderr, "usage: trovane-check FILE\n");
        return 2;
    }
    bytes b;
    if (!read_file(argv[1], b)) {
        fprintf(stderr, "trovane-check: cannot read %s: %s\n", argv[1], strerror(errno));
        return 2;
    }
    check_log log;
    check_joined(b, log);
    for (const std::string &line : log.lines)
        printf("%s\n", line.c_str());
    if (log.faults) {
        printf("%s: %d fault%s\n", argv[1], log.faults, log.faults == 1 ? "" : "s");
        return 1;
    }
    printf("%s: every check passed\n", argv[1]);
    return 0;
}

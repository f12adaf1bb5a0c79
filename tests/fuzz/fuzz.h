// What the parts of the differential fuzz test share.
#ifndef TROVANE_FUZZ_H
#define TROVANE_FUZZ_H

#include <string>
#include <vector>

struct fuzz_case {
    std::string options;   // "", "-l", "-n" or "-l -n"
    std::string pattern;
    std::string tmpl;
    std::string input;
    int mixed = 0;         // made with back-references, assertions and empty groups mixed
};

struct outcome {
    std::string out;
    std::string err;
    int code;
};

// How the program is run: with these settings put in its environment,
// and its input from a pipe (standard input) instead of the named file.
struct run_how {
    std::vector<std::string> env;
    bool from_pipe = false;
};

// What the plain in-place substitution gives for the case, the input
// named `name`.
outcome oracle(const fuzz_case &c, const std::string &name);

// Runs the program on the case, its input in the file `path`.
outcome run_program(const char *exe, const fuzz_case &c, const std::string &path,
                    const run_how &how = run_how());

std::string escaped(const std::string &s);

// The threaded filter of the test build `exe` against the oracle (threaded.cpp).
// Returns a description of the first difference, or "".
std::string check_threaded(const char *exe, const fuzz_case &c, const std::string &path);

#endif

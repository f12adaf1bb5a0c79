// Compiles a pattern for a test with the program's syntax. The record stays
// reachable until the test process ends, as it does in the program.
#ifndef TEST_COMPILE_H
#define TEST_COMPILE_H

#include <gtest/gtest.h>

#include "regexp.h"

// No destructor, and seen from outside: still held when the leak check runs.
inline regexp *compile_kept[64];
inline int compile_count;

inline regexp *compile(const char *pattern)
{
    re_syntax_options = PATTERN_SYNTAX;
    const char *error;
    regexp *prog = my_regcomp(pattern, &error);
    EXPECT_NE(prog, nullptr) << pattern;
    if (compile_count < 64)
        compile_kept[compile_count++] = prog;
    return prog;
}

#endif

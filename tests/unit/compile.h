// Compiles a pattern for a test with the program's syntax. The record stays
// reachable until the test process ends, as it does in the program.
#ifndef TEST_COMPILE_H
#define TEST_COMPILE_H

#include <gtest/gtest.h>

#include "regexp.h"

inline regexp *compile(const char *pattern)
{
    static regexp *kept[64];   // no destructor: still held when the leak check runs
    static int count;
    re_syntax_options = 0x3B2DC;
    regexp *prog = my_regcomp(pattern);
    EXPECT_NE(prog, nullptr) << pattern;
    if (count < 64)
        kept[count++] = prog;
    return prog;
}

#endif

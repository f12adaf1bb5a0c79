// Compiling a pattern in a test as the program compiles it, and freeing it.
#ifndef TROVANE_TEST_COMPILED_PATTERN_H
#define TROVANE_TEST_COMPILED_PATTERN_H

#include <stdlib.h>
#include <string.h>

#include <string>

#include "regexp.h"

// Nonzero when the library refuses the pattern, its message then in *msg.
inline int compile_error(const std::string &pattern, std::string *msg)
{
    re_syntax_options = PATTERN_SYNTAX;
    re_pattern_buffer b;
    memset(&b, 0, sizeof b);
    const char *m = re_compile_pattern(pattern.c_str(), pattern.size(), &b);
    regfree(&b);
    if (m)
        *msg = m;
    return m != 0;
}

// Null when the pattern does not compile.
inline regexp *compile(const std::string &pattern)
{
    re_syntax_options = PATTERN_SYNTAX;
    const char *error;
    return my_regcomp(pattern.c_str(), &error);
}

inline void release(regexp *prog)
{
    my_regfree(prog);
}

#endif

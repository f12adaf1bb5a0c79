// What the shortcuts do when memory runs out: the library's failure is an
// error, as it is on the plain way, and shortcuts that cannot be prepared
// leave the plain way.
#include <errno.h>
#include <string.h>

#include <gtest/gtest.h>

#include "fastpath.h"
#include "regexp.h"

extern "C" void *__libc_malloc(size_t);
extern "C" void *__libc_calloc(size_t, size_t);
extern "C" void *__libc_realloc(void *, size_t);

// Allocations from the point set on fail, as the C library's do: null and
// errno ENOMEM.
static long budget = -1;

static bool may_allocate(void)
{
    if (budget == 0) {
        errno = ENOMEM;
        return false;
    }
    if (budget > 0)
        budget--;
    return true;
}

extern "C" void *malloc(size_t n) { return may_allocate() ? __libc_malloc(n) : nullptr; }
extern "C" void *calloc(size_t n, size_t s) { return may_allocate() ? __libc_calloc(n, s) : nullptr; }
extern "C" void *realloc(void *p, size_t n) { return may_allocate() ? __libc_realloc(p, n) : nullptr; }

static regexp *compile(const char *pattern)
{
    re_syntax_options = 0x3B2DC;
    return my_regcomp(pattern);
}

// The library builds its tables while it searches; when that fails, the
// search reports it, with and without groups, and with a template that
// reads none.
TEST(FastpathAlloc, LibraryFailureIsReported)
{
    static const char *patterns[][2] = { { "[0-9]+x", "<\\0>" }, { "([a-z]+)=([0-9]+)", "\\2" },
                                         { "([a-z]+)=([0-9]+)", "-" }, { "(a)b\\1", "x" } };
    for (auto &p : patterns) {
        regexp *prog = compile(p[0]);
        ASSERT_NE(prog, nullptr);
        fastpath *fast = fastpath_make(prog, p[0], p[1]);
        char text[] = "key=12 aba 123x";
        EXPECT_EXIT({
            budget = 0;
            fastpath_search(fast, text, (int)strlen(text), 1);
        }, ::testing::ExitedWithCode(2), "^regular string error: Memory exhausted$") << p[0];
    }
}

// Without memory for the shortcuts themselves the searches are still
// right: every place the preparation can stop leaves a working path.
TEST(FastpathAlloc, PreparationWithoutMemorySearchesPlainly)
{
    const char *pattern = "\\b([a-z]+)=([0-9]+)\\b";
    for (long n = 0; n < 40; n++) {
        regexp *prog = compile(pattern);
        ASSERT_NE(prog, nullptr);
        budget = n;
        fastpath *fast = fastpath_make(prog, pattern, "\\2=\\1");
        budget = -1;
        char text[] = "x a=1 bb=22 c";
        ASSERT_EQ(fastpath_search(fast, text, (int)strlen(text), 1), 1) << n;
        EXPECT_EQ(std::string(prog->startp[0], prog->endp[0]), "a=1") << n;
        EXPECT_EQ(std::string(prog->startp[2], prog->endp[2]), "1") << n;
        EXPECT_EQ(fastpath_search(fast, text + 6, (int)strlen(text + 6), 0), 1) << n;
        EXPECT_EQ(std::string(prog->startp[1], prog->endp[1]), "bb") << n;
        EXPECT_EQ(fastpath_skip(fast, "a=1\nq\n", 6, 1), 0u) << n;   // the line that matches stays
        fastpath_free(fast);
        regfree(&prog->buffer);
        free(prog);
    }
}

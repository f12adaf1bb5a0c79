#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>

#include "fail_alloc.h"
#include "regexp.h"
#include "textbuf.h"
#include "trovane.h"
#include "wcard.h"

// Every allocation of an expansion is made to fail in turn: each time the
// caller's count and vector come back unchanged and nothing is left held,
// until the budget is large enough for the whole expansion.
TEST(WcardAlloc, EveryFailureLeavesTheCallerAsItWas)
{
    char tmpl[] = "/tmp/wcard-alloc-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    char old_cwd[4096];
    ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
    ASSERT_EQ(chdir(tmpl), 0);
    for (int i = 0; i < 300; i++) {
        std::string name = "f" + std::to_string(i) + ".c";
        FILE *f = fopen(name.c_str(), "w");
        ASSERT_NE(f, nullptr);
        fclose(f);
    }

    char a0[] = "trovane", a1[] = "", a2[] = "*.c", a3[] = "plain", a4[] = "f1*.c";
    char *argv[] = { a0, a1, a2, a3, a4, nullptr };
    int failures = 0;
    for (long n = 0;; n++) {
        char **v = argv;
        int argc = 5;
        long before = live_blocks();
        fail_alloc_after(n);
        int r = expand_wcard(&argc, &v);
        fail_alloc_after(-1);
        if (r == 0 && argc == 1 + 1 + 300 + 1 + 111)
            break;
        if (r == 0)
            continue;   // a directory search could not start: that argument stayed as typed
        failures++;
        ASSERT_EQ(r, 1);
        EXPECT_EQ(argc, 5);
        EXPECT_EQ(v, argv);
        EXPECT_STREQ(argv[2], "*.c");
        EXPECT_STREQ(argv[4], "f1*.c");
        EXPECT_EQ(live_blocks(), before) << "after failing allocation " << n;
        ASSERT_LT(n, 10000);
    }
    EXPECT_GT(failures, 300);   // one per name at least, so every path was hit

    ASSERT_EQ(chdir(old_cwd), 0);
    std::string cmd = std::string("rm -rf ") + tmpl;
    ASSERT_EQ(system(cmd.c_str()), 0);
}

// Compiling asks for the fastmap, the case-folding table and the record
// before the library runs; none of those failures prints anything.
TEST(RegcompAlloc, FailuresGiveNullSilently)
{
    re_syntax_options = PATTERN_SYNTAX;
    for (int ic = 0; ic <= 1; ic++) {
        reg_ic = ic;
        for (long n = 0; n < 2 + ic; n++) {
            long before = live_blocks();
            fail_alloc_after(n);
            regexp *prog = my_regcomp("a(b)c");
            fail_alloc_after(-1);
            EXPECT_EQ(prog, nullptr) << "ic " << ic << " failing allocation " << n;
            EXPECT_EQ(live_blocks(), before);
        }
    }
    reg_ic = 0;
}

// A search that runs out of memory inside the library is an error, not
// "no match".
TEST(RegexecAlloc, LibraryFailureIsReported)
{
    re_syntax_options = PATTERN_SYNTAX;
    regexp *prog = my_regcomp("(a+)+b\\1");
    ASSERT_NE(prog, nullptr);
    char text[] = "aaaaaaaaaaaaaaaaaaaab";
    EXPECT_EXIT({
        fail_alloc_after(0);
        my_regexec(prog, text, (int)strlen(text), 1);
    }, ::testing::ExitedWithCode(2), "^Out of memory while searching\n$");
}

// When doubling a buffer finds no memory, growing it to just what is
// needed is tried before giving up.
TEST(TextBufAlloc, FallsBackToTheExactSize)
{
    text_buf b = { 0, 0, 0 };
    ASSERT_EQ(text_append(&b, "0123456789", 10), 0);
    size_t cap = b.cap;
    std::string more(cap, 'x');
    fail_alloc_only(0);
    ASSERT_EQ(text_append(&b, more.data(), more.size()), 0);
    fail_alloc_only(-1);
    EXPECT_EQ(b.cap, 10 + more.size() + 1);
    EXPECT_EQ(std::string(b.data, b.len), "0123456789" + more);
    fail_alloc_after(0);
    EXPECT_EQ(text_append(&b, "y", 1), 1);
    fail_alloc_after(-1);
    EXPECT_EQ(b.len, 10 + more.size());   // unchanged on failure
    free(b.data);
}

// A line longer than the first block grows the reader's buffer; when
// doubling finds no memory, one more block is tried, and only when that
// fails too does the reader give up.
TEST(ReaderAlloc, GrowsByABlockWhenDoublingFails)
{
    std::string line(3 * 65536 + 100, 'x');
    std::string text = line + "\nend\n";
    FILE *fp = tmpfile();
    ASSERT_NE(fp, nullptr);
    ASSERT_EQ(fwrite(text.data(), 1, text.size(), fp), text.size());
    rewind(fp);

    line_reader rd = {};
    reader_start(&rd, fp);
    char *got;
    size_t len;
    fail_alloc_only(1);   // the first growth after the first block
    ASSERT_EQ(next_line(&rd, &got, &len), LINE_OK);
    fail_alloc_only(-1);
    EXPECT_EQ(std::string(got, len), line);
    ASSERT_EQ(next_line(&rd, &got, &len), LINE_OK);
    EXPECT_EQ(std::string(got, len), "end");
    EXPECT_EQ(next_line(&rd, &got, &len), LINE_END);

    // The next input reuses the grown buffer and needs no memory at all.
    rewind(fp);
    reader_start(&rd, fp);
    ASSERT_GT(rd.cap, line.size());
    fail_alloc_after(0);
    EXPECT_EQ(next_line(&rd, &got, &len), LINE_OK);
    fail_alloc_after(-1);
    EXPECT_EQ(len, line.size());
    fclose(fp);
    free(rd.data);
}

// Without memory for the first block the cause is not the line, and the
// reader says so.
TEST(ReaderAlloc, NoFirstBlockIsNotALongLine)
{
    FILE *fp = tmpfile();
    ASSERT_NE(fp, nullptr);
    ASSERT_EQ(fputs("a\n", fp), 1);
    rewind(fp);
    line_reader rd = {};
    reader_start(&rd, fp);
    char *got;
    size_t len;
    fail_alloc_after(0);
    EXPECT_EQ(next_line(&rd, &got, &len), LINE_NO_BUFFER);
    fail_alloc_after(-1);
    EXPECT_EQ(next_line(&rd, &got, &len), LINE_OK);
    fclose(fp);
    free(rd.data);
}

// A line whose result does not fit in memory is told to the caller, which
// names the line; it is no error of the pattern.
TEST(SubstAlloc, AResultThatDoesNotFitIsTold)
{
    re_syntax_options = PATTERN_SYNTAX;
    regexp *prog = my_regcomp("b");
    ASSERT_NE(prog, nullptr);
    fastpath *fast = fastpath_make(prog, "b", "xyz");
    char line[] = "abcb";
    ASSERT_EQ(fastpath_search(fast, line, 4, 1), 1);
    text_buf out = { 0, 0, 0 };
    fail_alloc_after(0);   // the result's first block, before any further search
    EXPECT_EQ(substitute_line(fast, prog, "xyz", line, 4, &out), 1);
    fail_alloc_after(-1);
    ASSERT_EQ(fastpath_search(fast, line, 4, 1), 1);
    EXPECT_EQ(substitute_line(fast, prog, "xyz", line, 4, &out), 0);
    EXPECT_EQ(std::string(out.data, out.len), "axyzcxyz");
    free(out.data);
    fastpath_free(fast);
}

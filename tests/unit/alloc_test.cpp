#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "args.h"
#include "chunk_out.h"
#include "fail_alloc.h"
#include "filter.h"
#include "input.h"
#include "platform.h"
#include "regexp.h"
#include "shortcuts.h"
#include "subst.h"
#include "textbuf.h"
#include "wcard.h"

// A fresh temporary directory, made current, holding f0.c to f<n-1>.c;
// the old directory is current again and the new one gone at the end.
struct c_file_dir {
    char path[32] = "/tmp/trovane-alloc-XXXXXX";
    char old_cwd[4096];
    explicit c_file_dir(int n)
    {
        if (!mkdtemp(path) || !getcwd(old_cwd, sizeof old_cwd) || chdir(path) != 0)
            abort();
        for (int i = 0; i < n; i++) {
            FILE *f = fopen(("f" + std::to_string(i) + ".c").c_str(), "w");
            if (!f)
                abort();
            fclose(f);
        }
    }
    ~c_file_dir()
    {
        if (chdir(old_cwd) != 0 || system((std::string("rm -rf ") + path).c_str()) != 0)
            abort();
    }
};

// Every allocation of an expansion is made to fail in turn: each time the
// caller's count and vector come back unchanged and nothing is left held,
// until the budget is large enough for the whole expansion.
TEST(WcardAlloc, EveryFailureLeavesTheCallerAsItWas)
{
    c_file_dir dir(300);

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
}

// Compiling asks for the fastmap, the case-folding table and the record
// before the library runs; none of those failures has a message, and one
// inside the library has the library's own.
TEST(RegcompAlloc, FailuresGiveNullAndTheirCause)
{
    re_syntax_options = PATTERN_SYNTAX;
    for (int ic = 0; ic <= 1; ic++) {
        reg_ic = ic;
        for (long n = 0; n < 3 + ic; n++) {
            long before = live_blocks();
            const char *error = "unset";
            fail_alloc_after(n);
            regexp *prog = my_regcomp("a(b)c", &error);
            fail_alloc_after(-1);
            EXPECT_EQ(prog, nullptr) << "ic " << ic << " failing allocation " << n;
            if (n < 2 + ic)
                EXPECT_EQ(error, nullptr) << "ic " << ic << " failing allocation " << n;
            else
                EXPECT_STREQ(error, "Memory exhausted") << "ic " << ic;
            EXPECT_EQ(live_blocks(), before);
        }
    }
    reg_ic = 0;
}

// A search that runs out of memory inside the library is a failure the
// caller is told of, not "no match"; the shortcuts tell it the same.
TEST(RegexecAlloc, LibraryFailureIsReturned)
{
    re_syntax_options = PATTERN_SYNTAX;
    const char *error;
    regexp *prog = my_regcomp("(a+)+b", &error);
    ASSERT_NE(prog, nullptr);
    shortcuts *fast = shortcuts_make(prog, "(a+)+b", "<\\1>");
    char text[] = "aaaaaaaaaaaaaaaaaaaab";
    fail_alloc_after(0);
    int plain = my_regexec(prog, text, (int)strlen(text), 1);
    int shortcut = shortcuts_search(fast, text, (int)strlen(text), 1);
    fail_alloc_after(-1);
    EXPECT_EQ(plain, REGEX_FAILED);
    EXPECT_EQ(shortcut, REGEX_FAILED);
    for (int i = 0; i < NSUBEXP; i++)
        EXPECT_EQ(prog->startp[i], nullptr) << i;
    EXPECT_EQ(shortcuts_search(fast, text, (int)strlen(text), 1), 1);
    shortcuts_free(fast);
    my_regfree(prog);
}

// One search of a table: `pattern` over `text` from byte `start` on (a
// start past 0 continues the line, with the byte before as context).
struct search_row {
    const char *pattern;
    std::string text;
    int start;
};

// Where a search of `row` by `prog` matched, group by group; empty for
// none, "failed" when memory ran out. Allocation `fail` of the search
// fails (-1: none).
static std::string search_answer(regexp *prog, const search_row &row, long fail = -1)
{
    char *s = const_cast<char *>(row.text.data()) + row.start;
    fail_alloc_only(fail);
    int r = my_regexec(prog, s, (int)row.text.size() - row.start, row.start == 0);
    fail_alloc_only(-1);
    if (r == REGEX_FAILED)
        return "failed";
    std::string got;
    for (int i = 0; r == 1 && i < NSUBEXP; i++)
        got += prog->startp[i] ? "[" + std::to_string(prog->startp[i] - s) + "," +
                                     std::to_string(prog->endp[i] - s) + ")"
                               : "-";
    return got;
}

// Patterns of every kind the library treats apart: groups and
// back-references, alternation, intervals, word assertions and anchors,
// nested repetition, `.*` tails, bracket lists; texts that match and that
// don't.
static std::vector<search_row> search_rows()
{
    const std::string a40(40, 'a');
    return {
        { "(a)\\1*", a40, 0 },
        { "(a|b)\\1", "xxabba", 0 },
        { "(a|b)\\1", "xxabab", 0 },
        { "(x)(y)?\\2\\1", "xyyxx", 0 },
        { "([a-c]+)\\1", "abcabcz", 0 },
        { "(a*)b\\1", "aabaab", 0 },
        { "(.)(.)(.)\\3\\2\\1", "zabccbaz", 0 },
        { "((a)|b)+\\2", "abba", 0 },
        { "a{2,5}b", "aaaaaab", 0 },
        { "(ab){2,3}", "abababab", 0 },
        { "(a|ab)(c|bcd)(d*)", "abcd", 0 },
        { "((a+)b)*c", "aabab abc", 0 },
        { "(a*)*b", "aaaaaaaaaaaaaac", 0 },
        { "\\<wo[a-z]*\\>", "hello world", 0 },
        { "\\bx\\B", "a xy", 0 },
        { "^a.*b$", "a1b2b", 0 },
        { "^a.*b$", "a1b2c", 0 },
        { "x.*", "axbcdef", 0 },
        { "[[:alpha:]_][[:alnum:]_]*", "1 _ab9", 0 },
        { "[^a-c]+", "abcdefabc", 0 },
        { "(a|b){2,4}\\1", "xabbay", 0 },
        { "(|a)+b", "aab", 0 },
        { "(a?)*\\1b", "aab", 0 },
        { "(\\w)\\1+\\b", "hello aaa", 0 },
        { "^(.*),(.*)$", "left,middle,right", 0 },
        { "(.*)x\\1", "abxab", 0 },
        { "(a.*b|c.*d)*e", "ab cd abe", 0 },
        { "([^ ]+) +\\1", "the the cat", 0 },
        { "(\\<[a-z]+\\>).*\\1", "one two one", 0 },
        { "((((((((((a))))))))))\\9", "aa", 0 },
        { "(ab|a)(bc|c)\\1", "abcab", 0 },
        { "^$", "", 0 },
        // Enough nodes that the tree takes a second block, and brackets
        // in it.
        { "(x)[a-c](y)[d-f](z)[g-i](w)", "xbyezhw", 0 },
        { "\\<(a|[bc])+\\>", "ab cab", 0 },
        // Continuing a line: the byte before decides the anchors.
        { "\\<a", "ba", 1 },
        { "^b", "ab", 1 },
        { "(\\<b)\\1", "abb", 1 },
        { "(b)\\1\\>", "xbbc", 1 },
        { "\\`x", "xx", 1 },
        { "(a)\\1", "aaa", 1 },
        { "\\bb", "ab", 1 },
        { "(^|[^a])b", "ab", 1 },
    };
}

// What the child of search_with_failure ends with.
enum { SEARCH_SOUND, SEARCH_WRONG, SEARCH_WRONG_AFTER, SEARCH_LEAKED };

// In a child: compiles `row`'s pattern, searches once unhindered when
// `warm` (the compiled pattern then holds the states the search needs),
// then searches with allocation `n` failing, and again with none failing.
// The first of those must fail or give `want`, the second `want`; then
// the pattern is freed and must leave nothing held.
static int search_with_failure(const search_row &row, const std::string &want, bool warm,
                               long n)
{
    fflush(stdout);
    pid_t pid = fork();
    if (pid == 0) {
        long held = live_blocks();
        const char *error;
        regexp *prog = my_regcomp(row.pattern, &error);
        if (warm)
            search_answer(prog, row);
        {
            std::string first = search_answer(prog, row, n);
            if (first != want && first != "failed")
                _exit(SEARCH_WRONG);
        }
        if (search_answer(prog, row) != want)
            _exit(SEARCH_WRONG_AFTER);
        my_regfree(prog);
        _exit(live_blocks() == held ? SEARCH_SOUND : SEARCH_LEAKED);
    }
    int status;
    if (pid < 0 || waitpid(pid, &status, 0) != pid)
        return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 100 + WTERMSIG(status);
}

// Whichever allocation of a search fails, the search is told as a failure
// (or, where the allocation was not needed, gives the answer), the next
// search of the same pattern gives the answer, and nothing is leaked or
// damaged: checked on a newly compiled pattern and on one that has
// searched before. The library once crashed here, freed memory twice and
// kept part of a state's closure after a failure, which changed the
// answers of later searches. Each failure is made in a child, so that
// heap damage ends the child.
TEST(RegexecAlloc, EveryFailureOfASearchIsTold)
{
    std::vector<search_row> rows = search_rows();
    re_syntax_options = PATTERN_SYNTAX;
    for (const search_row &row : rows) {
        const char *error;
        regexp *prog = my_regcomp(row.pattern, &error);
        ASSERT_NE(prog, nullptr) << row.pattern;
        long before = alloc_calls();
        std::string want = search_answer(prog, row);
        long first_search = alloc_calls() - before;
        my_regfree(prog);
        ASSERT_NE(want, "failed");
        // The first search of a pattern allocates the most.
        for (long n = 0; n <= first_search; n++)
            for (bool warm : { false, true })
                EXPECT_EQ(search_with_failure(row, want, warm, n), SEARCH_SOUND)
                    << row.pattern << " over \"" << row.text << "\" from " << row.start
                    << (warm ? ", searched before" : ", newly compiled")
                    << ", failing allocation " << n;
    }
}

// Two failed searches in a row, then the pattern freed: where the library
// could not copy the groups it marks them unallocated, and may leave a
// pointer to a block it freed; freeing that again damaged the heap.
TEST(RegexecAlloc, FailedSearchesInARowLeaveNothingToFreeTwice)
{
    const search_row row = { "(a)(b)", "ab", 0 };
    re_syntax_options = PATTERN_SYNTAX;
    const char *error;
    regexp *prog = my_regcomp(row.pattern, &error);
    ASSERT_NE(prog, nullptr);
    long before = alloc_calls();
    search_answer(prog, row);
    long first_search = alloc_calls() - before;
    my_regfree(prog);
    for (long n1 = 0; n1 <= first_search; n1++)
        for (long n2 = 0; n2 <= first_search; n2++) {
            fflush(stdout);
            pid_t pid = fork();
            if (pid == 0) {
                long held = live_blocks();
                regexp *p = my_regcomp(row.pattern, &error);
                search_answer(p, row, n1);
                search_answer(p, row, n2);
                my_regfree(p);
                _exit(live_blocks() == held ? 0 : 1);
            }
            int status;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "failing allocations " << n1 << " and " << n2 << ": status " << status;
        }
}

// Whichever allocation of compiling fails, the pattern is refused with
// the library's message (or with none, for an allocation of our own), or,
// where the library could go on without it, compiled and searching as it
// should; either way nothing is left held. The library once freed a
// bracket's set twice, and left the working sets of its closures and
// the sets of the parse tree's brackets behind.
TEST(RegcompAlloc, EveryFailureIsToldAndLeavesNothing)
{
    re_syntax_options = PATTERN_SYNTAX;
    for (const search_row &row : search_rows()) {
        const char *error;
        long before = alloc_calls();
        regexp *prog = my_regcomp(row.pattern, &error);
        long compiling = alloc_calls() - before;
        ASSERT_NE(prog, nullptr) << row.pattern;
        std::string want = search_answer(prog, row);
        my_regfree(prog);
        for (long n = 0; n < compiling; n++) {
            fflush(stdout);
            pid_t pid = fork();
            if (pid == 0) {
                long held = live_blocks();
                fail_alloc_only(n);
                prog = my_regcomp(row.pattern, &error);
                fail_alloc_only(-1);
                if (!prog && error && strcmp(error, "Memory exhausted") != 0)
                    _exit(1);
                if (prog && search_answer(prog, row) != want)
                    _exit(2);
                if (prog)
                    my_regfree(prog);
                _exit(live_blocks() == held ? 0 : 3);
            }
            int status;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << row.pattern << ", failing allocation " << n << ": "
                << (WIFEXITED(status) ? "exit " + std::to_string(WEXITSTATUS(status))
                                      : "signal " + std::to_string(WTERMSIG(status)));
        }
    }
}

// When doubling a buffer finds no memory, a smaller step is tried before
// giving up, and a failure leaves the buffer as it was.
TEST(TextBufAlloc, FallsBackToASmallerStep)
{
    text_buf b = { 0, 0, 0 };
    ASSERT_EQ(text_append(&b, "0123456789", 10), 0);
    size_t cap = b.cap;
    std::string more(cap, 'x');
    fail_alloc_only(0);
    ASSERT_EQ(text_append(&b, more.data(), more.size()), 0);
    fail_alloc_only(-1);
    EXPECT_GE(b.cap, 10 + more.size() + 1);
    EXPECT_LT(b.cap, 2 * cap);
    EXPECT_EQ(std::string(b.data, b.len), "0123456789" + more);
    std::string rest(b.cap, 'y');
    fail_alloc_after(0);
    EXPECT_EQ(text_append(&b, rest.data(), rest.size()), 1);
    fail_alloc_after(-1);
    EXPECT_EQ(b.len, 10 + more.size());   // unchanged on failure
    free(b.data);
}

// Once doubling finds no memory, every later append must not resize the
// buffer again: grown a byte at a time it would copy its whole length
// for each byte. It still grows past the size where doubling failed.
TEST(TextBufAlloc, GrowthStaysLinearWhenMemoryIsShort)
{
    const size_t limit = (1 << 20) + (200 << 10);
    text_buf b = { 0, 0, 0 };
    long calls = alloc_calls();
    fail_alloc_above(limit);
    size_t n = 0;
    while (n < limit && text_append(&b, "z", 1) == 0)
        n++;
    fail_alloc_above(0);
    EXPECT_GT(n, (size_t)(1 << 20) + (100 << 10));
    EXPECT_LT(alloc_calls() - calls, 40);
    free(b.data);
}

// A line longer than the first block grows the reader's buffer; when
// doubling finds no memory, a smaller step is tried, and only when that
// fails too does the reader give up.
TEST(ReaderAlloc, GrowsByAShareWhenDoublingFails)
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
    EXPECT_EQ(next_line(&rd, &got, &len), LINE_READ_NO_MEMORY);
    fail_alloc_after(-1);
    EXPECT_EQ(next_line(&rd, &got, &len), LINE_OK);
    fclose(fp);
    free(rd.data);
}

// A pattern whose searches the shortcuts leave to the library (an
// assertion inside a group), so that they allocate.
#define ANSWERED_BY_THE_LIBRARY "(\\b|\\B)b"

// A line whose result does not fit in memory, or whose search goes on
// and runs out of memory, is told to the caller, which names the line; the
// line is as it was.
TEST(SubstAlloc, FailuresAreToldAndTheLineKept)
{
    re_syntax_options = PATTERN_SYNTAX;
    const char *error;
    regexp *prog = my_regcomp(ANSWERED_BY_THE_LIBRARY, &error);
    ASSERT_NE(prog, nullptr);
    shortcuts *fast = shortcuts_make(prog, ANSWERED_BY_THE_LIBRARY, "xyz");
    char line[] = "abcb";
    ASSERT_EQ(shortcuts_search(fast, line, 4, 1), 1);
    text_buf out = { 0, 0, 0 };
    fail_alloc_after(0);   // the result's first block, before any further search
    EXPECT_EQ(substitute_line(fast, prog, "xyz", line, 4, &out), LINE_TOO_LONG);
    fail_alloc_after(-1);
    ASSERT_EQ(text_reserve(&out, 64), 0);
    ASSERT_EQ(shortcuts_search(fast, line, 4, 1), 1);
    fail_alloc_after(0);   // with room for the result, the search after the first match
    EXPECT_EQ(substitute_line(fast, prog, "xyz", line, 4, &out), LINE_SEARCH_NO_MEMORY);
    fail_alloc_after(-1);
    EXPECT_STREQ(line, "abcb");
    ASSERT_EQ(shortcuts_search(fast, line, 4, 1), 1);
    EXPECT_EQ(substitute_line(fast, prog, "xyz", line, 4, &out), 0);
    EXPECT_EQ(std::string(out.data, out.len), "axyzcxyz");
    free(out.data);
    shortcuts_free(fast);
    my_regfree(prog);
}

// What fn() writes to standard output.
template <class F>
static std::string captured(F fn)
{
    FILE *tmp = tmpfile();
    if (!tmp || fflush(stdout) != 0 || flush_text())
        abort();
    int saved = dup(STDOUT_FILENO);
    dup2(fileno(tmp), STDOUT_FILENO);
    fn();
    fflush(stdout);
    flush_text();
    dup2(saved, STDOUT_FILENO);
    close(saved);
    std::string out;
    rewind(tmp);
    for (int c; (c = getc(tmp)) != EOF;)
        out += (char)c;
    fclose(tmp);
    return out;
}

// Filters the n bytes at text straight to standard output.
static void filter_direct(const filter_job *job, char *text, size_t n)
{
    line_reader rd;
    reader_over(&rd, text, n);
    direct_sink out = {};
    EXPECT_EQ(filter_lines(job, &rd, &out), LINE_END);
    free(out.line.data);
}

// A worker that fails hands its chunk back: what its record holds, and
// what the main thread then filters from the line where it stopped, are
// together what the plain loop writes, whichever allocation fails (of the
// record, of a new line, of a search).
TEST(HandBackAlloc, RecordAndRestGiveThePlainOutput)
{
    const char *pattern = "([0-9]+)x";
    const char *tmpl = "<\\1>";
    // Runs of 17000 bytes: longer than what a record copies.
    const std::string digits(17000, '1'), other(17000, 'y');
    struct row {
        const char *name;
        std::string text;
    } rows[] = {
        { "short lines", "aa\n12x 3x\nx y\nbb\n45x\n" },
        { "a long new line first", digits + "x\nzz\n5x\n" },
        { "a long unchanged run", "x" + other + "\n7x\nx" + other + "\n9x" },
    };
    re_syntax_options = PATTERN_SYNTAX;
    for (const row &r : rows) {
        const char *error;
        regexp *prog = my_regcomp(pattern, &error);
        ASSERT_NE(prog, nullptr);
        filter_job job = { 1, 0, pattern, tmpl, prog, shortcuts_make(prog, pattern, tmpl) };
        std::vector<char> text(r.text.begin(), r.text.end());
        std::string want = captured([&] { filter_direct(&job, text.data(), text.size()); });
        int failures = 0;
        for (long k = 0;; k++) {
            chunk_out rec = {};
            chunk_sink sink = {};
            start_out(&sink, &rec, text.data(), 1 << 20);
            line_reader rd;
            reader_over(&rd, text.data(), text.size());
            fail_alloc_after(k);
            int got = filter_lines(&job, &rd, &sink);
            fail_alloc_after(-1);
            EXPECT_EQ(std::string(text.begin(), text.end()), r.text) << r.name;
            std::string out = captured([&] {
                write_out(&rec, text.data(), 0, -1);
                if (got != LINE_END)
                    filter_direct(&job, text.data() + rd.pos, text.size() - rd.pos);
            });
            EXPECT_EQ(out, want) << r.name << ", failing allocation " << k;
            free_out(&rec);
            free(sink.line.data);
            if (got == LINE_END)
                break;
            EXPECT_TRUE(got == LINE_TOO_LONG || got == LINE_SEARCH_NO_MEMORY) << got;
            failures++;
            ASSERT_LT(k, 200);
        }
        EXPECT_GT(failures, 0) << r.name;   // a failure was met, or nothing was tested
        shortcuts_free(job.fast);
        my_regfree(prog);
    }
}

// The command line: whichever allocation fails while the arguments are
// prepared, the run ends with "Out of memory" and exit code 3, and never
// goes on with the arguments as typed.
TEST(ArgsAlloc, EveryFailureEndsTheRunWithCode3)
{
    c_file_dir dir(260);
    int failures = 0;
    for (long n = 0;; n++) {
        ASSERT_LT(n, 10000);
        int err[2];
        ASSERT_EQ(pipe(err), 0);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            dup2(err[1], 2);
            char a0[] = "trovane", a1[] = "-l", a2[] = "a", a3[] = "b", a4[] = "*.c", a5[] = "x";
            char *argv[] = { a0, a1, a2, a3, a4, a5, nullptr };
            run_opts o;
            fail_alloc_after(n);
            int r = read_args(6, argv, &o);
            fail_alloc_after(-1);
            int names = 0;
            while (o.inputs && o.inputs[names])
                names++;
            _exit(r == ARGS_FILTER && names == 261 ? 0 : 1);
        }
        close(err[1]);
        char text[64] = "";
        ssize_t got = read(err[0], text, sizeof text - 1);
        close(err[0]);
        int status;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFEXITED(status));
        if (WEXITSTATUS(status) == 0)
            break;
        failures++;
        EXPECT_EQ(WEXITSTATUS(status), 3) << "failing allocation " << n;
        EXPECT_EQ(std::string(text, got > 0 ? (size_t)got : 0), "Out of memory\n");
    }
    EXPECT_GT(failures, 260);   // one per name at least
}

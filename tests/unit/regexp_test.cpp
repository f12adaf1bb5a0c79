/*
 * Exercises compiling and searching patterns, up to the match positions left in the compiled
 * record. A typical test compiles, searches a local char array and reads startp and endp, which
 * point into that array, so it has to stay alive while they are read. A search overwrites the
 * positions of the one before it. reg_ic and re_syntax_options are globals that affect compiling,
 * so they are set first. The last test runs the shortcuts beside a record and compares its fields
 * with an earlier copy.
 */
#include <gtest/gtest.h>
#include <string.h>

#include "compile.h"
#include "shortcuts.h"

TEST(Regexec, PointersIntoTheSearchedText)
{
    regexp *prog = compile("b(c+)");
    char text[] = "abccd";
    ASSERT_EQ(my_regexec(prog, text, 5, 1), 1);
    EXPECT_EQ(prog->startp[0], text + 1);
    EXPECT_EQ(prog->endp[0], text + 4);
    EXPECT_EQ(prog->startp[1], text + 2);
    EXPECT_EQ(prog->endp[1], text + 4);
    for (int i = 2; i < NSUBEXP; i++) {
        EXPECT_EQ(prog->startp[i], nullptr);
        EXPECT_EQ(prog->endp[i], nullptr);
    }
}

TEST(Regexec, FailedSearchClearsEveryPosition)
{
    regexp *prog = compile("(a)(b)");
    char text[] = "ab";
    ASSERT_EQ(my_regexec(prog, text, 2, 1), 1);
    // Length 1 hides the b, so this search fails. The success before it filled slots 0 to 2, so
    // the nulls below prove clearing and not just an untouched record.
    ASSERT_EQ(my_regexec(prog, text, 1, 1), 0);
    for (int i = 0; i < NSUBEXP; i++) {
        EXPECT_EQ(prog->startp[i], nullptr);
        EXPECT_EQ(prog->endp[i], nullptr);
    }
}

TEST(Regexec, LengthLimitsTheSearch)
{
    regexp *prog = compile("c");
    char text[] = "abc";
    EXPECT_EQ(my_regexec(prog, text, 2, 1), 0);
    EXPECT_EQ(my_regexec(prog, text, -1, 1), 1);   // up to the NUL
    EXPECT_EQ(prog->startp[0], text + 2);
}

TEST(Regexec, NulBytesAreSearchedWhenCounted)
{
    regexp *prog = compile("x");
    // Four bytes: a, NUL, x, NUL. A length of 3 reaches the x at index 2, while -1 ends the text
    // at index 1.
    char text[] = "a\0x";
    EXPECT_EQ(my_regexec(prog, text, 3, 1), 1);
    EXPECT_EQ(prog->startp[0], text + 2);
    EXPECT_EQ(my_regexec(prog, text, -1, 1), 0);
}

TEST(Regexec, EmptyPatternAndEmptyText)
{
    regexp *prog = compile("");
    char text[] = "abc";
    ASSERT_EQ(my_regexec(prog, text, 3, 1), 1);
    EXPECT_EQ(prog->startp[0], text);
    EXPECT_EQ(prog->endp[0], text);
    // text + 3 is the terminating NUL, so this text has no bytes at all, yet the match is reported
    // with a real pointer and not null.
    ASSERT_EQ(my_regexec(prog, text + 3, 0, 1), 1);
    EXPECT_EQ(prog->startp[0], text + 3);
}

// The byte before the text is context when the flag is clear.
TEST(Regexec, LineStartFlagAndContext)
{
    struct { const char *pattern; const char *line; int offset; int bol; int found; } rows[] = {
        { "^a", "a", 0, 1, 1 },
        { "^a", "ba", 1, 0, 0 },
        { "^a", "ba", 1, 1, 1 },      // the flag alone decides
        { "^a", "\na", 1, 0, 1 },     // a newline before is a line start
        { "\\<a", "ba", 1, 0, 0 },
        { "\\<a", " a", 1, 0, 1 },
        { "\\ba", "ba", 1, 0, 0 },
        { "\\Ba", "ba", 1, 0, 1 },
        { "\\`a", "ba", 1, 0, 0 },
        { "\\`a", "ba", 1, 1, 1 },
        { "b", "bc", 1, 0, 0 },       // no match begins at the context byte
    };
    for (const auto &row : rows) {
        regexp *prog = compile(row.pattern);
        char text[8];
        strcpy(text, row.line);
        // For "ba" at offset 1 this is 2 - 1 = 1, so the b lies outside the searched text but can
        // still be read as context.
        int len = (int)strlen(text) - row.offset;
        EXPECT_EQ(my_regexec(prog, text + row.offset, len, row.bol), row.found)
            << row.pattern << " in " << row.line << " at " << row.offset;
    }
}

TEST(Regexec, GroupAfterAbsentGroupIsReported)
{
    // Group 1 takes no part in matching b, so code that reads the groups can't stop at the first
    // null slot.
    regexp *prog = compile("(a)|(b)");
    char text[] = "b";
    ASSERT_EQ(my_regexec(prog, text, 1, 1), 1);
    EXPECT_EQ(prog->startp[1], nullptr);
    EXPECT_EQ(prog->startp[2], text);
    EXPECT_EQ(prog->endp[2], text + 1);
    EXPECT_EQ(prog->startp[3], nullptr);
}

TEST(Regexec, OnlyNineGroupsAreKept)
{
    regexp *prog = compile("(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)(k)");
    char text[] = "abcdefghijk";
    ASSERT_EQ(my_regexec(prog, text, 11, 1), 1);
    for (int i = 1; i < NSUBEXP; i++)
        EXPECT_EQ(prog->startp[i], text + i - 1);
    // The whole match still covers all 11 letters: groups 10 and 11 take part in it, though their
    // positions are not kept.
    EXPECT_EQ(prog->endp[0], text + 11);
}

TEST(Regexec, UpperCaseMatchesOnlyUpperCase)
{
    regexp *prog = compile("AB");
    char text[] = "ab AB";
    ASSERT_EQ(my_regexec(prog, text, 5, 1), 1);
    EXPECT_EQ(prog->startp[0], text + 3);
}

TEST(Regcomp, CaseFoldingWhenAsked)
{
    // Folding is fixed at compile time: the search below runs after reg_ic is back to 0 and still
    // finds Ab. Leaving it at 1 would carry over into later compiles.
    reg_ic = 1;
    regexp *prog = compile("ab");
    reg_ic = 0;
    char text[] = "xAb";
    ASSERT_EQ(my_regexec(prog, text, 3, 1), 1);
    EXPECT_EQ(prog->startp[0], text + 1);   // the text itself is not mapped
    EXPECT_EQ(text[1], 'A');
}

TEST(Regcomp, RecordStartsValidAndEmpty)
{
    regexp *prog = compile("a");
    EXPECT_EQ((unsigned char)prog->program[0], REGEXP_MAGIC);
    for (int i = 0; i < NSUBEXP; i++)
        EXPECT_EQ(prog->startp[i], nullptr);
}

// The library's message for a pattern it rejects comes back to the
// caller, which reports it through my_regerror; arguments that no caller
// gives end the process there.
TEST(PatternErrors, ReturnedOrFatal)
{
    struct { const char *pattern; const char *message; } rows[] = {
        { "a(", "Unmatched ( or \\(" },
        { "[z-a]", "Invalid range end" },
        { "x\\", "Trailing backslash" },
        { "(a)\\2", "Invalid back reference" },
    };
    re_syntax_options = PATTERN_SYNTAX;
    for (const auto &row : rows) {
        const char *error = nullptr;
        EXPECT_EQ(my_regcomp(row.pattern, &error), nullptr) << row.pattern;
        EXPECT_STREQ(error, row.message) << row.pattern;
    }
    // EXPECT_EXIT runs its statement in a child process, so the test goes on after each fatal
    // call.
    EXPECT_EXIT(my_regerror("Invalid range end"), ::testing::ExitedWithCode(2),
                "^regular string error: Invalid range end$");
    const char *error;
    EXPECT_EXIT(my_regcomp(nullptr, &error), ::testing::ExitedWithCode(2), "NULL argument");
    char text[] = "a";
    EXPECT_EXIT(my_regexec(nullptr, text, 1, 1), ::testing::ExitedWithCode(2), "NULL argument");
    regexp *prog = compile("a");
    EXPECT_EXIT(my_regexec(prog, nullptr, 1, 1), ::testing::ExitedWithCode(2), "NULL argument");
    prog->program[0] = 0;
    EXPECT_EXIT(my_regexec(prog, text, 1, 1), ::testing::ExitedWithCode(2), "corrupted program");
}

// The shortcuts search a copy of their own: whatever they do, the plain
// layer's record stays as my_regcomp left it, and so do its answers.
TEST(Shortcuts, LeaveThePlainRecordAsCompiled)
{
    const char *patterns[] = { "^a(b)", "(a)|b$", "x(y)\\1", "[[:digit:]]+" };
    for (const char *pattern : patterns) {
        regexp *prog = compile(pattern);
        // A shallow copy: for buffer and fastmap the checks below compare addresses, not the bytes
        // behind them.
        re_pattern_buffer before = prog->buffer;
        shortcuts *fast = shortcuts_make(prog, pattern, "<\\1>");
        char line[] = "xab ab 12 xyy b";
        // Starts at each of the 15 positions with the rest of the line as length, 15 down to 1;
        // only position 0 counts as a line start.
        for (int at = 0; at < (int)strlen(line); at++)
            shortcuts_search(fast, line + at, (int)strlen(line) - at, at == 0);
        EXPECT_EQ(prog->buffer.newline_anchor, before.newline_anchor) << pattern;
        EXPECT_EQ(prog->buffer.regs_allocated, before.regs_allocated) << pattern;
        EXPECT_EQ(prog->buffer.not_bol, before.not_bol) << pattern;
        EXPECT_EQ(prog->buffer.no_sub, before.no_sub) << pattern;
        EXPECT_EQ(prog->buffer.buffer, before.buffer) << pattern;
        EXPECT_EQ(prog->buffer.fastmap, before.fastmap) << pattern;
        shortcuts_free(fast);
    }
}

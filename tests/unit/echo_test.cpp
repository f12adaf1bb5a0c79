#include <gtest/gtest.h>
#include <string.h>

#include "compile.h"
#include "echo.h"
#include "pattern_facts.h"

// The bytes that class text[0..len) matches, as the library finds them.
static void members_of(const char *text, size_t len, unsigned char *in)
{
    std::string pattern(text, len);
    re_pattern_buffer b;
    memset(&b, 0, sizeof b);
    ASSERT_EQ(re_compile_pattern(pattern.c_str(), pattern.size(), &b), nullptr) << pattern;
    for (int c = 0; c < 256; c++) {
        char byte = (char)c;
        in[c] = re_search(&b, &byte, 1, 0, 0, 0) == 0;
    }
    regfree(&b);
}

// Builds the test of `pattern`; false when it has not that shape.
static bool make(const char *pattern, echo_test *e)
{
    re_syntax_options = PATTERN_SYNTAX;
    static pattern_facts facts;
    read_pattern(pattern, &facts);
    static unsigned char members[CLASS_MAX][256];
    for (int i = 0; i < facts.classes; i++)
        members_of(facts.cls[i].text, facts.cls[i].len, members[i]);
    unsigned char word[256];
    members_of("\\w", 2, word);
    return echo_make(&facts, members, word, e) == 0;
}

TEST(Echo, RulesOutOnlyLinesWithoutAMatch)
{
    // pattern, line, the byte before it (-1: none), whether the test lets it pass
    static const struct {
        const char *pattern, *line;
        int before, may;
    } cases[] = {
        { "\\b([a-z]+) \\1\\b", "say the the word", -1, 1 },
        { "\\b([a-z]+) \\1\\b", "ab ca", -1, 0 },
        { "\\b([a-z]+) \\1\\b", "ab ba", -1, 0 },      // "b b", but not where a word begins
        { "\\b([a-z]+) \\1\\b", "xab ab", -1, 0 },
        { "\\b([a-z]+) \\1\\b", "-ab ab", -1, 1 },
        { "\\b([a-z]+) \\1\\b", "ab ab", 'x', 0 },     // the byte before counts
        { "\\b([a-z]+) \\1\\b", "ab ab", '-', 1 },
        { "\\b([a-z]+) \\1\\b", "a  a", -1, 0 },       // the literal once, not twice
        { "\\b([a-z]+) \\1\\b", "the then", -1, 1 },   // what follows is left out
        { "\\b([a-z]+) \\1\\b", "A A", -1, 0 },
        { "\\<([a-z]+) \\1", "_ab ab", -1, 0 },
        { "\\<([a-z]+) \\1", "Xab ab", -1, 0 },
        { "\\<([a-z]+) \\1", "=ab ab", -1, 1 },
        { "\\bx([a-z]+) \\1", "xab ab", -1, 1 },       // the assertion is x's, not the group's
        { "\\b\\<([a-z]+) \\1", "xab ab", -1, 1 },     // two: neither is taken
        { "([a-z]+) \\1", "ab ba", -1, 1 },
        { "([0-9]{2,3})-\\1", "1234-234", -1, 1 },     // the run longer than the group
        { "([0-9]{2,3})-\\1", "1234-1234", -1, 0 },    // and so the group's end only
        { "([0-9]{2,3})-\\1", "1-1", -1, 0 },
        { "([0-9]{2,3})-\\1", "12-1", -1, 0 },         // the echo cut by the end
        { "x([ab]+)==\\1y", "xab==aby", -1, 1 },
        { "x([ab]+)==\\1y", "xab=ab==b", -1, 1 },
        { "x([ab]+)==\\1y", "xab=aby", -1, 0 },
        { "(q)(a+):\\2", "aaa:aa", -1, 1 },
        { "(q)(a+):\\2", "aaa:ba", -1, 0 },
    };
    for (const auto &c : cases) {
        echo_test e;
        ASSERT_TRUE(make(c.pattern, &e)) << c.pattern;
        size_t len = strlen(c.line);
        size_t start = echo_first_start(&e, c.line, len, c.before);
        EXPECT_EQ(start != ECHO_NONE, c.may) << c.pattern << " on " << c.line;
        // Searched as a rest of a line is: the byte before in front of it.
        regexp *prog = compile(c.pattern);
        std::string text = std::string(1, c.before < 0 ? '\n' : (char)c.before) + c.line;
        if (my_regexec(prog, &text[1], (int)len, c.before < 0) == 1) {
            EXPECT_EQ(c.may, 1) << c.pattern << " matches " << c.line;
            EXPECT_LE(start, (size_t)(prog->startp[0] - &text[1])) << c.pattern << " on " << c.line;
        }
    }
}

// A run longer than the test compares lets the line pass.
TEST(Echo, LongRunsPass)
{
    echo_test e;
    ASSERT_TRUE(make("([a-z]+) \\1", &e));
    std::string word(300, 'w');
    std::string line = word + " " + word;
    EXPECT_NE(echo_first_start(&e, line.data(), line.size(), -1), ECHO_NONE);
    line = word + " x" + word;
    EXPECT_NE(echo_first_start(&e, line.data(), line.size(), -1), ECHO_NONE);
}

// Where a match begins with the group, the first start is where the run
// before the first place that passes begins; else it is not known.
TEST(Echo, FirstStart)
{
    static const struct {
        const char *pattern, *line;
        size_t start;
    } cases[] = {
        { "\\b([a-z]+) \\1\\b", "say the the word", 4 },
        { "\\b([a-z]+) \\1\\b", "a-b c-the the", 6 },
        { "([a-z]+) \\1", "ab ba", 0 },             // the match at 1, the run from 0
        { "([0-9]{2,3})-\\1", "9 1234-234", 2 },
        { "^([a-z]+):\\1", "xy ab:ab", 3 },          // an assertion first takes no byte
        { "x([ab]+)==\\1y", "zxab==aby", 0 },        // x comes first
        { "(q)(a+):\\2", "zaaa:aa", 0 },             // so does the other group
        { "([b-z]+)b\\1", "xxcbc", 0 },              // the literal's byte is of the class
    };
    for (const auto &c : cases) {
        echo_test e;
        ASSERT_TRUE(make(c.pattern, &e)) << c.pattern;
        EXPECT_EQ(echo_first_start(&e, c.line, strlen(c.line), -1), c.start) << c.pattern << " on " << c.line;
    }
}

TEST(Echo, OtherShapesAreNotTaken)
{
    static const char *patterns[] = {
        "([a-z]*) \\1",     // the group may be empty: every place qualifies
        "([a-z]+)\\1",      // no literal between
        "([a-z]+) \\1*",    // the reference repeated
        "(a|bc) \\1",       // not a run of one class
        "([a-z]+)* \\1",    // the group repeated
        "(a)|([a-z]+) \\2", // not one branch
        "(x)([a-z]+) \\1",  // the literal follows another group
        "([a-z]+) x",       // no back-reference
    };
    for (const char *p : patterns) {
        echo_test e;
        EXPECT_FALSE(make(p, &e)) << p;
    }
}

// Lines searched together give the place of the first line that passes
// alone: no run crosses a line's end, and a line's start is one for the
// opening assertion.
TEST(Echo, LinesTogether)
{
    static const struct {
        const char *pattern, *text;
        long place;   // -1: none
        int one_line;
    } cases[] = {
        { "\\b([a-z]+) \\1\\b", "ab\nb ab\nxy the the\n", 14, 1 },
        { "\\b([a-z]+) \\1\\b", "ab\nab ab\n", 5, 1 },        // "b\nab": the run stops at the line's end
        { "\\b([a-z]+) \\1\\b", "xab\nab ab\n", 6, 1 },       // a line's start opens a word
        { "\\b([a-z]+) \\1\\b", "ab ac\nab\n", -1, 1 },
        { "([^x]+) \\1", "ab\nq q\n", 4, 0 },                 // the class holds the newline
    };
    for (const auto &c : cases) {
        echo_test e;
        ASSERT_TRUE(make(c.pattern, &e)) << c.pattern;
        EXPECT_EQ(e.one_line, c.one_line) << c.pattern;
        size_t place = echo_first_place(&e, c.text, strlen(c.text), -1);
        EXPECT_EQ(place == ECHO_NONE ? -1L : (long)place, c.place) << c.pattern << " on " << c.text;
    }
}

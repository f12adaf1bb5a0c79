/*
 * Expands templates with my_regsub from the groups of the latest search. The order is compile,
 * search, expand: the expansion reads startp and endp from the record, and these point into the
 * searched text, which must still exist then. Output is appended to a text_buf that starts zeroed,
 * and the caller frees its data.
 */
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string>

#include "compile.h"

// Expands `tmpl` after searching `text` with `pattern`.
static std::string expand(const char *pattern, const std::string &text, const char *tmpl)
{
    regexp *prog = compile(pattern);
    std::string copy = text;
    EXPECT_EQ(my_regexec(prog, &copy[0], (int)copy.size(), 1), 1);
    text_buf out = { 0, 0, 0 };
    my_regsub(prog, tmpl, &out);
    // An empty expansion may leave data null, which std::string must not be given; passing len
    // keeps NUL bytes in the result.
    std::string result(out.data ? out.data : "", out.len);
    EXPECT_EQ(out.data ? out.data[out.len] : '\0', '\0');
    free(out.data);
    return result;
}

TEST(Regsub, TemplateLanguage)
{
    // Each backslash is doubled in the C literals. Three backslashes in a template give two: the
    // first pair makes one and the last, with nothing after it, stands for itself. A reference is
    // one digit long, so \12 is group 1 followed by 2.
    struct { const char *pattern; const char *text; const char *tmpl; const char *want; } rows[] = {
        { "b", "abc", "", "" },
        { "abc", "abc", "[\\0]", "[abc]" },
        { "b", "b", "\\\\", "\\" },
        { "b", "b", "\\\\\\", "\\\\" },
        { "b", "b", "\\", "\\" },
        { "b", "b", "\\n", "\\n" },
        { "b", "b", "&", "&" },
        { "(b)", "b", "\\\\1", "\\1" },
        { "(b)", "b", "\\12", "b2" },
        { "(a)(b)", "ab", "<\\3>", "<>" },
        { "(a)|(b)", "b", "<\\1\\2>", "<b>" },
        { "(x*)b", "b", "\\1", "" },
        { "(x*)b", "b", "\\1-\\0", "-b" },
        { "b", "b", "\\0\\0\\0\\0\\0\\0\\0\\0\\0\\0", "bbbbbbbbbb" },
        { "(a)(b)(c)(d)(e)(f)(g)(h)(i)", "abcdefghi", "\\9\\5\\1", "iea" },
    };
    for (const auto &row : rows)
        EXPECT_EQ(expand(row.pattern, row.text, row.tmpl), row.want)
            << row.pattern << " / " << row.tmpl;
}

TEST(Regsub, GroupBytesCopiedExactly)
{
    // The explicit length 4 is needed, since a plain C string would end at the first NUL.
    std::string text("x\0\0y", 4);
    EXPECT_EQ(expand("x([^y]*)y", text, "<\\1>"), std::string("<\0\0>", 4));
}

TEST(Regsub, AppendsBehindWhatIsThere)
{
    regexp *prog = compile("b");
    char text[] = "abc";
    ASSERT_EQ(my_regexec(prog, text, 3, 1), 1);
    text_buf out = { 0, 0, 0 };
    ASSERT_EQ(text_append(&out, "12", 2), 0);
    my_regsub(prog, "<\\0>", &out);
    EXPECT_EQ(std::string(out.data, out.len), "12<b>");
    free(out.data);
}

TEST(Regsub, LongExpansionGrows)
{
    std::string text(5000, 'a');
    std::string got = expand("a+", text, "\\0\\0\\0");
    EXPECT_EQ(got, std::string(15000, 'a'));
}

TEST(Regsub, ErrorsAreFatalOrTold)
{
    regexp *prog = compile("b");
    char text[] = "b";
    ASSERT_EQ(my_regexec(prog, text, 1, 1), 1);
    text_buf out = { 0, 0, 0 };
    EXPECT_EXIT(my_regsub(nullptr, "x", &out), ::testing::ExitedWithCode(2), "NULL parm to regsub");
    EXPECT_EXIT(my_regsub(prog, nullptr, &out), ::testing::ExitedWithCode(2), "NULL parm to regsub");
    EXPECT_EXIT(my_regsub(prog, "x", nullptr), ::testing::ExitedWithCode(2), "NULL parm to regsub");
    // A group that ends before it begins is the library's fault: told to
    // the caller, which ends the run at that line.
    prog->startp[0] = text + 1;
    prog->endp[0] = text;
    EXPECT_EQ(my_regsub(prog, "\\0", &out), REGSUB_DAMAGED);
    free(out.data);
    // The reversed group is still in place, but "x" refers to no group, so the changed program
    // byte is what ends the process.
    prog->program[0] = 1;
    EXPECT_EXIT(my_regsub(prog, "x", &out), ::testing::ExitedWithCode(2), "damaged regexp fed to regsub");
}

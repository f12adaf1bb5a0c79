#include <gtest/gtest.h>
#include <dirent.h>
#include <malloc.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "wcard.h"

// A scratch directory that the test runs in.
class WcardTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        char tmpl[] = "/tmp/wcard-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        ASSERT_NE(getcwd(old_cwd, sizeof old_cwd), nullptr);
        ASSERT_EQ(chdir(dir.c_str()), 0);
    }
    void TearDown() override
    {
        ASSERT_EQ(chdir(old_cwd), 0);
        std::string cmd = "rm -rf " + dir;
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    static void touch(const std::string &name)
    {
        FILE *f = fopen(name.c_str(), "w");
        ASSERT_NE(f, nullptr) << name;
        fclose(f);
    }
    std::string dir;
    char old_cwd[4096];
};

// What the host's directory search yields for `dir`, in its order.
static std::vector<std::string> listing(const char *dir, const char *suffix)
{
    std::vector<std::string> names;
    DIR *d = opendir(dir);
    while (struct dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n[0] != '.' && n.size() >= strlen(suffix) && n.compare(n.size() - strlen(suffix), std::string::npos, suffix) == 0)
            names.push_back(n);
    }
    closedir(d);
    return names;
}

// Releases what a successful expansion built, which the program never does.
static void release(int argc, char **v, char **caller, int caller_argc)
{
    if (v == caller)
        return;
    for (int i = 1; i < argc; i++) {
        bool own = false;
        for (int j = 0; j < caller_argc; j++)
            own = own || v[i] == caller[j];
        if (!own)
            free(v[i]);
    }
    free(v);
}

static std::vector<std::string> args_of(int argc, char **argv)
{
    std::vector<std::string> v;
    for (int i = 0; i < argc; i++)
        v.push_back(argv[i]);
    return v;
}

TEST_F(WcardTest, NothingToDoLeavesTheVector)
{
    char prog[] = "trovane";
    char *argv[] = { prog, nullptr };
    char **v = argv;
    int argc = 1;
    EXPECT_EQ(expand_wcard(&argc, &v), 0);
    EXPECT_EQ(v, argv);
    EXPECT_EQ(argc, 1);
}

TEST_F(WcardTest, NamesInSearchOrderArgumentsInTheirs)
{
    for (const char *n : { "b.c", "a.c", "c.c", "x.h" })
        touch(n);
    char a0[] = "trovane", a1[] = "first", a2[] = "*.c", a3[] = "last", a4[] = "", a5[] = "-*.c";
    char *argv[] = { a0, a1, a2, a3, a4, a5, nullptr };
    char **v = argv;
    int argc = 6;
    ASSERT_EQ(expand_wcard(&argc, &v), 0);
    std::vector<std::string> want = { "trovane", "first" };
    for (const std::string &n : listing(".", ".c"))
        want.push_back(n);
    want.insert(want.end(), { "last", "", "-*.c" });
    EXPECT_EQ(args_of(argc, v), want);
    EXPECT_EQ(v[argc], nullptr);
    // Unchanged entries are the caller's own strings.
    EXPECT_EQ(v[0], a0);
    EXPECT_EQ(v[1], a1);
    EXPECT_EQ(v[argc - 1], a5);
    release(argc, v, argv, 6);
}

TEST_F(WcardTest, PrefixesAreKept)
{
    ASSERT_EQ(system("mkdir -p sub/deep && touch sub/a.c sub/deep/b.c"), 0);
    struct { const char *arg; const char *want; } rows[] = {
        { "sub/*.c", "sub/a.c" },
        { "./sub/a?c", "./sub/a.c" },
        { "sub/deep/*", "sub/deep/b.c" },
        { "sub//a.c", "sub//a.c" },
    };
    for (const auto &row : rows) {
        char a0[] = "trovane";
        std::string arg = row.arg;
        char *argv[] = { a0, &arg[0], nullptr };
        char **v = argv;
        int argc = 2;
        ASSERT_EQ(expand_wcard(&argc, &v), 0);
        ASSERT_EQ(argc, 2) << row.arg;
        EXPECT_STREQ(v[1], row.want);
        release(argc, v, argv, 2);
    }
}

// An argument that yields no name to take stays as typed, as the caller's
// own string: explicit names are never dropped.
TEST_F(WcardTest, ArgumentsThatYieldNoNameStayAsTyped)
{
    ASSERT_EQ(system("mkdir d1 && touch .dot f1"), 0);
    char a0[] = "trovane", a1[] = "*.xyz", a2[] = "d1", a3[] = ".d*", a4[] = "nodir/*",
         a5[] = ".dot", a6[] = "d*", a7[] = "f1";
    char *argv[] = { a0, a1, a2, a3, a4, a5, a6, a7, nullptr };
    char **v = argv;
    int argc = 8;
    ASSERT_EQ(expand_wcard(&argc, &v), 0);
    EXPECT_EQ(args_of(argc, v), (std::vector<std::string>{ "trovane", "*.xyz", "d1", ".d*",
                                                           "nodir/*", ".dot", "d*", "f1" }));
    for (int i = 1; i < 7; i++)
        EXPECT_EQ(v[i], argv[i]) << i;
    EXPECT_NE(v[7], a7);    // found, so built afresh from the prefix and the entry
    release(argc, v, argv, 8);
}

// The vector grows in blocks of 256; the null entry can itself need a block.
TEST_F(WcardTest, GrowthAtBlockBoundaries)
{
    struct { int files; int want_argc; size_t min_cap; size_t max_cap; } rows[] = {
        { 254, 255, 256, 511 },   // 255 entries and the null fill one block
        { 255, 256, 512, 767 },   // the null entry starts the second block
        { 300, 301, 512, 767 },
        { 511, 512, 768, 1023 },  // 512 entries fill two blocks; the null needs a third
    };
    for (const auto &row : rows) {
        ASSERT_EQ(system("rm -f *.t"), 0);
        for (int i = 0; i < row.files; i++)
            touch("f" + std::to_string(i) + ".t");
        char a0[] = "trovane", a1[] = "*.t";
        char *argv[] = { a0, a1, nullptr };
        char **v = argv;
        int argc = 2;
        ASSERT_EQ(expand_wcard(&argc, &v), 0);
        EXPECT_EQ(argc, row.want_argc);
        EXPECT_EQ(v[argc], nullptr);
        size_t cap = malloc_usable_size(v) / sizeof *v;
        EXPECT_GE(cap, row.min_cap) << row.files;
        EXPECT_LE(cap, row.max_cap) << row.files;
        std::vector<std::string> want = { "trovane" };
        for (const std::string &n : listing(".", ".t"))
            want.push_back(n);
        EXPECT_EQ(args_of(argc, v), want);
        release(argc, v, argv, 2);
    }
}

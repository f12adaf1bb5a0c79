// The DOS build's opening of its inputs (platform/dos/open_input.cpp) over
// the emulated DOS: with long-name services a long name, as the expansion
// finds it, opens by its short alias; without them the opening is the
// runtime's fopen of the name as given.
#include "fixture.h"
#include "platform.h"

namespace {

class InputTest : public EveryMode {
protected:
    void SetUp() override
    {
        EveryMode::SetUp();
        ASSERT_TRUE(dosemu_make_file("A Long Name.text", "long\n"));
        ASSERT_TRUE(dosemu_make_file("SHORT.TXT", "short\n"));
    }

    // The first line of the input `name` opens to, or "(none)".
    static std::string first_line(const char *name)
    {
        FILE *f = open_input(name);
        if (!f)
            return "(none)";
        char line[64] = "";
        if (!fgets(line, sizeof line, f))
            line[0] = 0;
        fclose(f);
        return line;
    }
};

TEST_P(InputTest, NameFromTheSearchOpens)
{
    long_find_t record;
    ASSERT_EQ(_long_dos_findfirst(name("*.TEX"), 0, &record), 0);
    EXPECT_STREQ(record.name, lfn() ? "A Long Name.text" : "ALONGN~1.TEX");
    EXPECT_EQ(first_line(record.name), "long\n");
}

TEST_P(InputTest, LongNameTypedOutrightOpensWhereTheSystemHasLongNames)
{
    EXPECT_EQ(first_line("A Long Name.text"), lfn() ? "long\n" : "(none)");
    EXPECT_EQ(first_line("ALONGN~1.TEX"), "long\n");
    EXPECT_EQ(first_line("short.txt"), "short\n");
}

TEST_P(InputTest, MissingFileAndOverlongNameDoNotOpen)
{
    EXPECT_EQ(open_input("MISSING.TXT"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    std::string deep(300, 'a');
    unsigned asked = dosemu_total_requests();
    errno = 0;
    EXPECT_EQ(open_input(deep.c_str()), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(dosemu_total_requests(), asked) << "an overlong name reaches no service";
}

INSTANTIATE_TEST_SUITE_P(Modes, InputTest, ::testing::ValuesIn(every_mode), mode_name);

}  // namespace

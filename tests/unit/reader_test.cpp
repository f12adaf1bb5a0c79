// The line reader: lines as long as the pattern layer can search, and no
// longer.
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include <string>
#include <thread>
#include <vector>

#include "input.h"
#include "platform.h"
#include "regexp.h"

// A temporary file that holds `text`, to be read from its start.
static FILE *file_of(const std::string &text)
{
    FILE *fp = tmpfile();
    if (!fp || fwrite(text.data(), 1, text.size(), fp) != text.size())
        abort();
    rewind(fp);
    return fp;
}

// Lowered limits stand for the library's 2 GiB less one byte. A line of
// the limit is read whole, also at the end of the input without its
// newline, and also where it outgrows the first block; one byte more is
// refused, after the lines before it.
TEST(ReaderLimit, LinesUpToTheLimitAndNoLonger)
{
    const std::string a100(100, 'a');
    const std::string a200k(200000, 'a');
    struct row {
        size_t limit;
        std::string text;
        std::vector<int> results;   // of next_line, in turn
        std::vector<size_t> lengths;   // of the lines read
    } rows[] = {
        { 100, a100 + "\nb\n", { LINE_OK, LINE_OK, LINE_END }, { 100, 1 } },
        { 100, a100, { LINE_OK, LINE_END }, { 100 } },
        { 100, a100 + "a\n", { LINE_OVER_LIMIT }, {} },
        { 100, "x\n" + a100 + "a", { LINE_OK, LINE_OVER_LIMIT }, { 1 } },
        { 200000, a200k + "\n", { LINE_OK, LINE_END }, { 200000 } },
        { 200000, a200k + "a\n", { LINE_OVER_LIMIT }, {} },
    };
    for (const row &r : rows) {
        FILE *fp = file_of(r.text);
        line_reader rd = {};
        reader_start(&rd, fp);
        EXPECT_EQ(rd.limit, REGEX_TEXT_MAX);
        rd.limit = r.limit;
        std::vector<int> results;
        std::vector<size_t> lengths;
        int got;
        do {
            char *line;
            size_t len;
            got = next_line(&rd, &line, &len);
            results.push_back(got);
            if (got == LINE_OK)
                lengths.push_back(len);
        } while (got == LINE_OK);
        EXPECT_EQ(results, r.results) << "limit " << r.limit << ", " << r.text.size() << " bytes";
        EXPECT_EQ(lengths, r.lengths) << "limit " << r.limit << ", " << r.text.size() << " bytes";
        // The buffer never holds more than one byte past the longest line.
        EXPECT_LE(rd.cap, r.limit + 1);
        fclose(fp);
        free(rd.data);
    }
}

// Reads into rd's block as the chunk reader does, until the input ends or
// the block is full and holds a whole line, which it would then hand out.
static int read_block(line_reader *rd)
{
    int got;
    while ((got = read_once(rd, 7)) == LINE_OK)
        if (rd->end == rd->cap && memchr(rd->data, '\n', rd->end))
            break;
    return got;
}

// A block that the threaded filter hands out whole grows by the line
// reader's rules, up to one byte more than the longest line: a line of the
// limit is read whole and one byte more is refused, also when it is the
// unfinished line that the next block takes.
TEST(BlockReader, LinesUpToTheLimitAndNoLonger)
{
    const std::string a100(100, 'a');
    struct row {
        std::string text;
        int ends;      // what the block's last read gives
        size_t held;   // bytes in the block then
        int next;      // what the next block's last read gives, the unfinished line moved on
    } rows[] = {
        { a100 + "\nb\n", LINE_OK, 101, LINE_END },
        { a100, LINE_END, 100, LINE_END },
        { a100 + "a\n", LINE_OVER_LIMIT, 101, LINE_END },
        { "x\n" + a100 + "a", LINE_OK, 16, LINE_OVER_LIMIT },   // the first block, full
        { "x\n" + a100, LINE_OK, 16, LINE_END },
    };
    for (const row &r : rows) {
        FILE *fp = file_of(r.text);
        line_reader rd = {};
        reader_start(&rd, fp);
        rd.limit = 100;
        char *block = nullptr;
        size_t cap = 0;
        ASSERT_EQ(reader_move_on(&rd, 0, &block, &cap, 16), LINE_OK);
        EXPECT_EQ(read_block(&rd), r.ends) << r.text.size() << " bytes";
        EXPECT_EQ(rd.end, r.held) << r.text.size() << " bytes";
        EXPECT_EQ(std::string(rd.data, rd.end), r.text.substr(0, rd.end));
        if (r.ends != LINE_OK) {
            fclose(fp);
            free(rd.data);
            continue;
        }
        // The next block, from the end of the whole lines.
        const char *nl = (const char *)memrchr(rd.data, '\n', rd.end);
        char *last = rd.data;
        char *next = nullptr;
        size_t next_cap = 0;
        ASSERT_EQ(reader_move_on(&rd, nl ? (size_t)(nl + 1 - rd.data) : rd.end, &next, &next_cap, 16),
                  LINE_OK);
        EXPECT_EQ(read_block(&rd), r.next) << r.text.size() << " bytes";
        fclose(fp);
        free(last);
        free(rd.data);
    }
}

// Going on in another block moves the unfinished line to its front, however
// long, and leaves the old block as it was, for the chunk that holds it.
TEST(BlockReader, MovingOnTakesTheUnfinishedLine)
{
    const std::string tail(40, 'c');
    const std::string text = "ab\n" + tail + "\nd";
    FILE *fp = file_of(text);
    line_reader rd = {};
    reader_start(&rd, fp);
    char *first = nullptr;
    size_t first_cap = 0;
    ASSERT_EQ(reader_move_on(&rd, 0, &first, &first_cap, 16), LINE_OK);
    ASSERT_EQ(read_once(&rd, 30), LINE_OK);   // "ab\n" and part of the long line
    ASSERT_EQ(rd.end, 16u);
    char *second = nullptr;
    size_t second_cap = 0;
    ASSERT_EQ(reader_move_on(&rd, 3, &second, &second_cap, 16), LINE_OK);
    EXPECT_EQ(std::string(first, 16), text.substr(0, 16));
    EXPECT_EQ(rd.data, second);
    EXPECT_EQ(std::string(rd.data, rd.end), tail.substr(0, 13));
    int got;
    while ((got = read_once(&rd, 30)) == LINE_OK) {
    }
    EXPECT_EQ(got, LINE_END);
    EXPECT_EQ(std::string(rd.data, rd.end), tail + "\nd");
    // A block of the first size is too small for the whole line: it grows.
    char *grown = rd.data;
    char *third = nullptr;
    size_t third_cap = 0;
    ASSERT_EQ(reader_move_on(&rd, 0, &third, &third_cap, 16), LINE_OK);
    EXPECT_GT(third_cap, tail.size() + 2);
    EXPECT_EQ(std::string(rd.data, rd.end), tail + "\nd");
    fclose(fp);
    free(first);
    free(grown);
    free(rd.data);
}

// Unchanged lines that the system copies from the file into an output
// pipe come out as they were read, from any offset, also where the file
// was cut short after they were read: the rest goes out from memory.
TEST(CopyInput, TheBytesReadGoOutWhereTheFileWasCutShort)
{
    std::string text;
    for (int i = 0; i < 8000; i++)
        text += "line " + std::to_string(i) + "\n";   // about 80 KiB
    static const struct {
        size_t at, cut;   // where the bytes begin in the file; its length after the read
    } cases[] = { { 0, (size_t)-1 }, { 1000, (size_t)-1 }, { 0, 40000 }, { 1000, 0 } };
    for (const auto &c : cases) {
        int p[2];
        ASSERT_EQ(pipe(p), 0);
        fflush(stdout);
        int saved = dup(STDOUT_FILENO);
        dup2(p[1], STDOUT_FILENO);
        close(p[1]);
        std::string got;
        std::thread drain([&] {
            char b[4096];
            for (ssize_t k; (k = read(p[0], b, sizeof b)) > 0;)
                got.append(b, (size_t)k);
        });
        init_streams();   // standard output is a pipe now: the system may copy into it
        FILE *fp = file_of(text);
        std::vector<char> held(text.begin(), text.end());
        if (c.cut != (size_t)-1) {
            ASSERT_EQ(ftruncate(fileno(fp), (off_t)c.cut), 0);
        }
        int failed = copy_input(fp, (long)c.at, held.data() + c.at, held.size() - c.at, 0);
        failed |= flush_text();
        dup2(saved, STDOUT_FILENO);   // the pipe's last writer goes: the drain ends
        close(saved);
        drain.join();
        close(p[0]);
        fclose(fp);
        EXPECT_EQ(failed, 0) << c.at << " " << c.cut;
        EXPECT_EQ(got, text.substr(c.at)) << c.at << " " << c.cut;
    }
}

// The Windows program's output of lines with CR LF, both ways it
// translates (sixteen bytes at a time, byte by byte for processors without
// SSE2), against a plain translation: the copy into a room of every size
// (never past it, never half a CR LF at its end, as far as it goes), and
// write_text into the runtime's stream with buffers so small that every
// piece and every CR LF meets a buffer's end. The file's functions are its
// own: the test compiles it.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "../../platform/win32/streams.cpp"

static std::string plain_crlf(const char *p, size_t n)
{
    std::string s;
    for (size_t i = 0; i < n; i++) {
        if (p[i] == '\n')
            s += '\r';
        s += p[i];
    }
    return s;
}

// Texts with line ends at every place, alone, in runs and everywhere.
static std::string text_for(unsigned kind, size_t n)
{
    std::string s(n, 'x');
    for (size_t i = 0; i < n; i++) {
        if (kind == 0 && i == n / 2)
            s[i] = '\n';
        if (kind == 1 && i % 3 == 0)
            s[i] = '\n';
        if (kind == 2)
            s[i] = '\n';
        if (kind == 3 && (i * 7 + 3) % 17 < 2)
            s[i] = '\n';
    }
    return s;
}

// Returns the number of copies that went wrong.
static int check_copy(const char *name, to_crlf_fn *copy)
{
    int failed = 0;
    static char room[256];
    for (unsigned kind = 0; kind < 4; kind++) {
        for (size_t n = 0; n <= 70; n++) {
            std::string text = text_for(kind, n);
            for (size_t size = 2; size <= 2 * n + 2; size++) {
                memset(room, '#', sizeof room);
                size_t made = 0, took = copy(text.data(), n, room, size, &made);
                std::string want = plain_crlf(text.data(), took);
                int wrong = took > n || made > size || want != std::string(room, made) ||
                            room[size] != '#' || (took < n && size - made >= 2);
                if (wrong && failed++ < 5)
                    fprintf(stderr, "FAIL %s: kind %u, %u bytes into %u: took %u, made %u\n", name, kind,
                           (unsigned)n, (unsigned)size, (unsigned)took, (unsigned)made);
            }
        }
    }
    return failed;
}

// Messages go to standard error: standard output is the file under test.

// Writes pieces of a text, some with a line end added, into standard
// output with a buffer of `buffer` bytes, and compares the file; the
// bytes after the buffer must stay as they were.
static int check_stream(const char *name, size_t buffer)
{
    static char space[4096 + 16];
    memset(space, '#', sizeof space);
    if (!freopen("crlf_test.out", "wb", stdout) || setvbuf(stdout, space, _IOFBF, buffer))
        return fprintf(stderr, "FAIL %s: no output file\n", name) > 0;
    std::string text = text_for(3, 3000), want;
    size_t at = 0;
    for (size_t piece = 0; at < text.size(); piece++) {
        size_t n = piece % 41;
        if (n > text.size() - at)
            n = text.size() - at;
        int line_end = piece % 3 == 0;
        if (write_text(text.data() + at, n, line_end))
            return fprintf(stderr, "FAIL %s: a write failed\n", name) > 0;
        want += plain_crlf(text.data() + at, n) + (line_end ? "\r\n" : "");
        at += n;
    }
    fclose(stdout);
    if (memcmp(space + buffer, "################", 16) != 0)
        return fprintf(stderr, "FAIL %s: written past a buffer of %u\n", name, (unsigned)buffer) > 0;
    FILE *in = fopen("crlf_test.out", "rb");
    std::string got;
    char block[4096];
    for (size_t n; in && (n = fread(block, 1, sizeof block, in)) > 0;)
        got.append(block, n);
    if (in)
        fclose(in);
    remove("crlf_test.out");
    if (got == want)
        return 0;
    size_t diff = 0;
    while (diff < got.size() && diff < want.size() && got[diff] == want[diff])
        diff++;
    return fprintf(stderr, "FAIL %s, buffer of %u: %u bytes for %u, first difference at %u\n", name,
                  (unsigned)buffer, (unsigned)got.size(), (unsigned)want.size(),
                  (unsigned)diff) > 0;
}

int main()
{
    int failed = check_copy("byte by byte", to_crlf_bytes);
    failed += check_copy("sixteen bytes at a time", to_crlf_blocks);
    to_console = 0;
    const struct {
        const char *name;
        to_crlf_fn *copy;
    } ways[] = { { "byte by byte", to_crlf_bytes }, { "sixteen bytes at a time", to_crlf_blocks } };
    for (const auto &way : ways) {
        to_crlf = way.copy;
        for (size_t buffer : { 2, 3, 16, 17, 18, 33, 4096 })
            failed += check_stream(way.name, buffer);
    }
    fprintf(stderr, "%d checks failed\n", failed);
    return failed != 0;
}

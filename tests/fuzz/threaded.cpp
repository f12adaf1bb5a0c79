// The threaded part of the differential fuzz test: the test build of the
// program, whose thread count and chunk size come from its environment,
// must answer each case as the oracle does, its input from a file and from
// a pipe, with the edges of the chunks put right before, inside and right
// after matches, and chunks smaller than the longest line.
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compiled_pattern.h"
#include "fuzz.h"
#include "messages.h"
#include "regexp.h"

// Where matches begin and end in the input: the first match of each of
// the first lines that have one.
static std::vector<size_t> match_edges(const fuzz_case &c)
{
    std::vector<size_t> edges;
    std::string msg;
    if (compile_error(c.pattern, &msg))
        return edges;
    regexp *prog = compile(c.pattern);
    std::vector<char> text(c.input.begin(), c.input.end());
    text.push_back('\0');
    for (size_t at = 0; at < text.size() - 1 && edges.size() < 12;) {
        char *line = text.data() + at;
        char *nl = (char *)memchr(line, '\n', text.size() - 1 - at);
        size_t len = nl ? (size_t)(nl - line) : text.size() - 1 - at;
        if (my_regexec(prog, line, (int)len, 1) == 1) {
            edges.push_back((size_t)(prog->startp[0] - text.data()));
            edges.push_back((size_t)(prog->endp[0] - text.data()));
        }
        at += len + 1;
    }
    release(prog);
    return edges;
}

// Chunk sizes for the case: a read of the test build takes at most one
// chunk, so the first edge falls at the size itself.
static std::vector<size_t> chunk_sizes(const fuzz_case &c)
{
    std::vector<size_t> sizes = { 1, 3 };
    std::vector<size_t> edges = match_edges(c);
    for (size_t e : edges)
        for (size_t near : { e, e + 1, e > 1 ? e - 1 : 2 })
            if (near > 0 && sizes.size() < 6)
                sizes.push_back(near);
    size_t longest = 0;
    for (size_t at = 0; at < c.input.size();) {
        size_t nl = c.input.find('\n', at);
        size_t end = nl == std::string::npos ? c.input.size() : nl;
        longest = std::max(longest, end - at);
        at = end + 1;
    }
    if (longest > 12)
        sizes.push_back(longest / 5);
    return sizes;
}

std::string check_threaded(const char *exe, const fuzz_case &c, const std::string &path)
{
    outcome from_file = oracle(c, path);
    outcome from_pipe = oracle(c, MSG_STDIN_NAME);
    std::vector<size_t> sizes = chunk_sizes(c);
    for (size_t i = 0; i < sizes.size(); i++) {
        run_how how;
        how.from_pipe = i % 2 == 1;
        how.env = { "TROVANE_TEST_THREADS=" + std::to_string(2 + i % 3),
                    "TROVANE_TEST_CHUNK=" + std::to_string(sizes[i]) };
        const outcome &want = how.from_pipe ? from_pipe : from_file;
        outcome got = run_program(exe, c, path, how);
        if (got.out == want.out && got.code == want.code && got.err == want.err)
            continue;
        return std::string("threaded (") + how.env[0] + " " + how.env[1] +
               (how.from_pipe ? ", from a pipe" : ", from the file") + ") gave exit " +
               std::to_string(got.code) + ", output \"" + escaped(got.out) + "\", errors \"" +
               escaped(got.err) + "\"; expected exit " + std::to_string(want.code) +
               ", output \"" + escaped(want.out) + "\", errors \"" + escaped(want.err) + "\"";
    }
    return "";
}

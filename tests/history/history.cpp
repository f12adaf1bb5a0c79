// Differential test of the regex library's answers for patterns with
// back-references: one compiled pattern, reused over many lines, must give
// every line the answer of a pattern compiled anew for each search.
//
// Random patterns with back-references (nested groups, empty alternatives,
// anchors and word assertions inside groups, intervals, repeated
// back-references) meet random lines of a few bytes. Each line is scanned
// as the substitution scans it: a search from the line's start, then a
// search that resumes after each match, with the last byte written before
// it. The reused pattern scans all lines in order and then in reverse, so
// that each line comes after lines with and without a match, and after
// itself; the fresh one is compiled for every search. The search results,
// the match and every group, must be the same, and so the line written.
//
//   history_test [--seconds N] [--seed S [--index I]]
//
// Without --seed the fixtures run, then the first cases of a fixed seed,
// then cases of a seed from the clock until the time is up. A difference is
// printed with the seed and index that make it again.
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <random>
#include <string>
#include <vector>

#include "compiled_pattern.h"
#include "regexp.h"

// ---- random cases

struct history_case {
    std::string pattern;
    std::string tmpl;
    std::vector<std::string> lines;
};

struct rng {
    std::mt19937_64 g;
    explicit rng(unsigned long long seed) : g(seed) {}
    unsigned below(unsigned n) { return (unsigned)(g() % n); }
    bool chance(unsigned percent) { return below(100) < percent; }
    char pick(const std::string &s) { return s[below((unsigned)s.size())]; }
};

// The pattern under way: the groups closed so far, which a back-reference
// may name, and how many back-references it holds.
struct pattern_gen {
    rng &r;
    std::string pool;   // the bytes of the case's lines
    int groups = 0;
    std::vector<int> closed;
    int refs = 0;
};

static std::string alternation(pattern_gen &p, int depth);

static std::string quantifier(rng &r)
{
    switch (r.below(9)) {
    case 0: case 1: return "*";
    case 2: return "+";
    case 3: return "?";
    case 4: return "{" + std::to_string(r.below(3)) + "}";
    case 5: return "{" + std::to_string(r.below(3)) + ",}";
    case 6: return "{,"  + std::to_string(1 + r.below(3)) + "}";
    default: return "{" + std::to_string(r.below(2)) + "," + std::to_string(1 + r.below(3)) + "}";
    }
}

static std::string group(pattern_gen &p, int depth)
{
    int number = ++p.groups;
    std::string inner = alternation(p, depth + 1);
    // An empty alternative first or last.
    if (p.r.chance(40))
        inner = p.r.chance(50) ? "|" + inner : inner + "|";
    if (number <= 9)
        p.closed.push_back(number);
    return "(" + inner + ")";
}

static std::string backref(pattern_gen &p)
{
    p.refs++;
    return "\\" + std::to_string(p.closed[p.r.below((unsigned)p.closed.size())]);
}

static std::string assertion(rng &r)
{
    static const char *assertions[] = { "^", "$", "\\<", "\\>", "\\b", "\\B", "\\`", "\\'" };
    return assertions[r.below(sizeof assertions / sizeof *assertions)];
}

static std::string atom(pattern_gen &p, int depth)
{
    rng &r = p.r;
    unsigned k = r.below(100);
    if (k < 22)
        return std::string(1, r.pick(p.pool));
    if (k < 26)
        return ".";
    if (k < 30)
        return std::string(r.chance(30) ? "[^" : "[") + r.pick(p.pool) + r.pick(p.pool) + "]";
    if (k < 33)
        return r.chance(50) ? "\\w" : "\\W";
    if (k < 58 && depth < 3)
        return group(p, depth);
    if (k < 75)
        return assertion(r);
    if (!p.closed.empty())
        return backref(p);
    return std::string(1, r.pick(p.pool));
}

static bool is_assertion(const std::string &a)
{
    return a == "^" || a == "$" || (a[0] == '\\' && !strchr("wW123456789", a[1]));
}

// Items one after the other. Assertions are not repeated (that means
// nothing more), nor are groups that hold a back-reference: the library's
// time then grows exponentially with the line. An assertion often follows
// a back-reference: the answers that depended on the searches before were
// of that kind, an assertion on the byte before failing in a state that
// an earlier search had made.
static std::string sequence(pattern_gen &p, int depth)
{
    std::string s;
    int n = (int)p.r.below(depth ? 3 : 4) + (depth ? 0 : 2);
    for (int i = 0; i < n; i++) {
        int refs = p.refs;
        std::string a = atom(p, depth);
        bool repeatable = !is_assertion(a) && (a[0] != '(' || p.refs == refs);
        if (repeatable && p.r.chance(a[0] == '\\' ? 10 : 25))
            a += quantifier(p.r);
        s += a;
        if (p.refs != refs && p.r.chance(60))
            s += assertion(p.r);
    }
    return s;
}

// A back-reference may name only the groups closed in its own branch or
// before the alternation, as the library requires.
static std::string alternation(pattern_gen &p, int depth)
{
    std::vector<int> before = p.closed;
    std::vector<int> all;
    std::string s;
    for (int branch = 0; branch == 0 || p.r.chance(depth ? 25 : 20); branch++) {
        if (branch)
            s += "|";
        p.closed = before;
        s += sequence(p, depth);
        all.insert(all.end(), p.closed.begin() + (long)before.size(), p.closed.end());
    }
    p.closed = before;
    p.closed.insert(p.closed.end(), all.begin(), all.end());
    return s;
}

static std::string make_pattern(rng &r, const std::string &pool)
{
    pattern_gen p = { r, pool, 0, {}, 0 };
    std::string s = alternation(p, 0);
    // Without a back-reference, the whole is made group 1, and referred to.
    if (!p.refs)
        s = "(" + s + ")\\1";
    return s;
}

// A few bytes for the case's lines and patterns: word and non-word bytes,
// so that matches are frequent and the assertions both hold and fail.
static std::string make_pool(rng &r)
{
    static const std::string bytes = "abyA -.";
    std::string pool;
    int n = 2 + (int)r.below(3);
    while ((int)pool.size() < n) {
        char c = r.pick(bytes);
        if (pool.find(c) == std::string::npos)
            pool += c;
    }
    return pool;
}

static history_case make_case(unsigned long long seed)
{
    static const char *templates[] = { "<\\0>", "<\\1>", "", "\\1\\1", "x", "\\2-" };
    rng r(seed);
    history_case c;
    std::string pool = make_pool(r);
    c.pattern = make_pattern(r, pool);
    c.tmpl = templates[r.below(sizeof templates / sizeof *templates)];
    int lines = 4 + (int)r.below(21);
    for (int i = 0; i < lines; i++) {
        std::string line;
        int len = r.chance(10) ? 0 : (int)r.below(r.chance(90) ? 9 : 30);
        for (int j = 0; j < len; j++)
            line += r.pick(pool);
        c.lines.push_back(line);
    }
    return c;
}

// ---- the scan of a line

// One search: whether it matched, and where the match and each group begin
// and end, as offsets in the line (-1 for a group that took no part).
struct answer {
    int found = 0;
    int at[2 * NSUBEXP];
    bool operator==(const answer &o) const
    {
        return found == o.found && !memcmp(at, o.at, sizeof at);
    }
};

// A line's scan: every search it made, and the line written.
struct scan {
    std::vector<answer> searches;
    std::string result;
    bool operator==(const scan &o) const { return searches == o.searches && result == o.result; }
};

// Searches the `len` bytes at `text` with `prog`; offsets count from `line`.
static answer search_with(regexp *prog, char *line, char *text, int len, int bol)
{
    answer a;
    a.found = my_regexec(prog, text, len, bol);
    for (int i = 0; i < NSUBEXP; i++) {
        a.at[2 * i] = prog->startp[i] ? (int)(prog->startp[i] - line) : -1;
        a.at[2 * i + 1] = prog->endp[i] ? (int)(prog->endp[i] - line) : -1;
    }
    return a;
}

// The pattern a scan searches with: `reused`, or, when null, one compiled
// from `pattern` for each search.
struct searcher {
    regexp *reused;
    const std::string *pattern;
};

static answer search(const searcher &s, char *line, char *text, int len, int bol)
{
    if (s.reused)
        return search_with(s.reused, line, text, len, bol);
    regexp *fresh = compile(*s.pattern);
    answer a = search_with(fresh, line, text, len, bol);
    release(fresh);
    return a;
}

// The template expanded for the match `a` in `line`.
static void expand(const std::string &tmpl, const char *line, const answer &a, std::string *out)
{
    for (size_t i = 0; i < tmpl.size(); i++) {
        if (tmpl[i] != '\\' || i + 1 == tmpl.size()) {
            *out += tmpl[i];
        } else if (tmpl[i + 1] == '\\') {
            *out += '\\';
            i++;
        } else if (tmpl[i + 1] >= '0' && tmpl[i + 1] <= '9') {
            int d = tmpl[++i] - '0';
            if (a.at[2 * d] >= 0 && a.at[2 * d + 1] > a.at[2 * d])
                out->append(line + a.at[2 * d], (size_t)(a.at[2 * d + 1] - a.at[2 * d]));
        } else {
            *out += '\\';
        }
    }
}

// Scans `text` as the substitution does: after an empty match the next
// byte is kept, an empty match right behind a match is no new one, a
// search that resumes sees the last byte written before it, and only an
// empty result so far is the start of a line.
static scan scan_line(const searcher &s, const std::string &text, const std::string &tmpl)
{
    std::vector<char> buf(text.size() + 2, '\0');   // a byte before the line, and a NUL after
    char *line = buf.data() + 1;
    memcpy(line, text.data(), text.size());
    int end = (int)text.size();
    scan sc;
    answer a = search(s, line, line, end, 1);
    sc.searches.push_back(a);
    if (!a.found) {
        sc.result = text;
        return sc;
    }
    std::string &out = sc.result;
    int p = 0;
    int after_match = 0;
    for (;;) {
        int from = a.at[0];
        int to = a.at[1];
        if (from == to && from == p && after_match) {
            out += line[p++];
            after_match = 0;
        } else {
            out.append(line + p, (size_t)(from - p));
            expand(tmpl, line, a, &out);
            p = to;
            after_match = 1;
            if (from == to && p < end) {
                out += line[p++];
                after_match = 0;
            }
        }
        if (p == end)
            break;
        int bol = out.empty();
        char saved = line[p - 1];
        if (!bol)
            line[p - 1] = out.back();
        a = search(s, line, line + p, end - p, bol);
        line[p - 1] = saved;
        sc.searches.push_back(a);
        if (!a.found)
            break;
    }
    out.append(line + p, (size_t)(end - p));
    return sc;
}

// ---- the check

static std::string escaped(const std::string &s)
{
    std::string e;
    for (char ch : s) {
        if (ch == '\\' || ch == '"')
            e += '\\';
        e += ch;
    }
    return e;
}

static std::string describe(const scan &sc)
{
    std::string d = "\"" + escaped(sc.result) + "\" from";
    for (const answer &a : sc.searches) {
        if (!a.found) {
            d += " none";
            continue;
        }
        d += " [";
        for (int i = 0; i < NSUBEXP && (i == 0 || a.at[2 * i] >= 0 || a.at[2 * i + 1] >= 0); i++)
            d += (i ? " " : "") + std::to_string(a.at[2 * i]) + "," + std::to_string(a.at[2 * i + 1]);
        d += "]";
    }
    return d;
}

// What a case ran into, for the figures.
struct tally {
    long lines = 0;
    long searches = 0;
    long matched = 0;   // lines with a match
};

// Scans every line of the case both ways. Returns a description of the
// first difference, or "". REQUIRES: the pattern compiles.
static std::string check_case(const history_case &c, tally *t)
{
    searcher fresh = { 0, &c.pattern };
    std::vector<scan> want;
    for (const std::string &line : c.lines)
        want.push_back(scan_line(fresh, line, c.tmpl));
    regexp *prog = compile(c.pattern);
    searcher reused = { prog, &c.pattern };
    std::string diff;
    size_t n = c.lines.size();
    for (size_t k = 0; k < 2 * n && diff.empty(); k++) {
        size_t i = k < n ? k : 2 * n - 1 - k;
        scan got = scan_line(reused, c.lines[i], c.tmpl);
        t->lines++;
        t->searches += (long)got.searches.size();
        t->matched += got.searches[0].found;
        if (!(got == want[i]))
            diff = "line " + std::to_string(i) + " \"" + escaped(c.lines[i]) + "\", scan " +
                   std::to_string(k) + " of the reused pattern: " + describe(got) +
                   "; compiled for each search: " + describe(want[i]);
    }
    release(prog);
    return diff;
}

// Each case runs in a child, with a limit of time and memory: some
// patterns of this kind the library cannot finish (see the README). Such
// cases are counted and dropped.
#define CASE_SECONDS 2
#define CASE_MEMORY ((rlim_t)1 << 30)
enum { CASE_SAME = 0, CASE_DIFFERENT = 1, CASE_NO_PATTERN = 3, CASE_UNFINISHED = 4 };

struct figures {
    long cases = 0;
    long no_pattern = 0;
    long unfinished = 0;
    tally t;
};

// Reads what the child wrote into `fd`: its tally, then the difference.
static int read_report(int fd, tally *t, std::string *diff)
{
    if (read(fd, t, sizeof *t) != (ssize_t)sizeof *t)
        return 0;
    char chunk[4096];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0)
        diff->append(chunk, (size_t)got);
    return 1;
}

static int run_case(const history_case &c, const char *label, figures *f)
{
    int to_parent[2];
    if (pipe(to_parent)) {
        perror("history_test");
        exit(2);
    }
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        close(to_parent[0]);
        alarm(CASE_SECONDS);
#ifndef __SANITIZE_ADDRESS__
        // The sanitizer's shadow memory does not fit such a limit.
        rlimit mem = { CASE_MEMORY, CASE_MEMORY };
        setrlimit(RLIMIT_AS, &mem);
#endif
        // The library's messages when memory runs out are not ours to show.
        if (!freopen("/dev/null", "w", stderr))
            _exit(2);
        std::string msg;
        if (compile_error(c.pattern, &msg))
            _exit(CASE_NO_PATTERN);
        tally t;
        std::string diff = check_case(c, &t);
        if (write(to_parent[1], &t, sizeof t) != sizeof t ||
            write(to_parent[1], diff.data(), diff.size()) != (ssize_t)diff.size())
            _exit(2);
        _exit(diff.empty() ? CASE_SAME : CASE_DIFFERENT);
    }
    close(to_parent[1]);
    tally t;
    std::string diff;
    int told = read_report(to_parent[0], &t, &diff);
    close(to_parent[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    f->cases++;
    int code = WIFEXITED(status) ? WEXITSTATUS(status) : CASE_UNFINISHED;
    if (code == CASE_NO_PATTERN) {
        f->no_pattern++;
        return CASE_SAME;
    }
    if (!told || (code != CASE_SAME && code != CASE_DIFFERENT)) {
        // Out of time, memory or stack.
        f->unfinished++;
        return CASE_SAME;
    }
    f->t.lines += t.lines;
    f->t.searches += t.searches;
    f->t.matched += t.matched;
    if (code == CASE_DIFFERENT)
        fprintf(stderr, "FAIL %s pattern \"%s\" template \"%s\"\n  %s\n", label,
                escaped(c.pattern).c_str(), escaped(c.tmpl).c_str(), diff.c_str());
    return code;
}

// Cases on which the unmended library's answer depended on the searches
// before: of the line before, of the same line before it (each line is
// scanned twice), or of the same scan.
static const history_case fixtures[] = {
    { "(A*|y)\\1^", "<\\0>", { "q", "yy" } },
    { "(A*|y)\\1^$", "<\\0>", { "", "yy" } },
    { "(a|)\\1\\`a", "\\2-", { "a", "aaa" } },
    { "(|.)\\1\\>", "<\\1>", { "aa.." } },
    { "(|.)\\1\\`", "", { "Ayy" } },
    { "(.||)\\1\\`", "\\2-", { " aa" } },
    { "(-|||$(-b))(.\\1|-\\1|)\\>", "<\\0>", { "b---" } },
};

static int run_fixtures(void)
{
    figures f;
    int failed = 0;
    for (const history_case &c : fixtures)
        failed |= run_case(c, "fixture", &f) != CASE_SAME;
    if (f.no_pattern || f.unfinished) {
        fprintf(stderr, "FAIL a fixture does not compile or does not finish\n");
        failed = 1;
    }
    printf("%zu fixtures\n", sizeof fixtures / sizeof *fixtures);
    return failed;
}

static double now(void)
{
    timespec ts;
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return ts.tv_sec + ts.tv_nsec * 1e-9;
}

static unsigned long long case_seed(unsigned long long seed, long index)
{
    return seed * 1000003ULL + (unsigned long long)index;
}

// Cases of one seed, at least `least` of them, then until `until`.
static int run_seed(unsigned long long seed, long least, double until)
{
    figures f;
    for (long i = 0; i < least || now() < until; i++) {
        std::string label = std::to_string(seed) + "-" + std::to_string(i);
        if (run_case(make_case(case_seed(seed, i)), label.c_str(), &f) != CASE_SAME) {
            fprintf(stderr, "  again with: --seed %llu --index %ld\n", seed, i);
            return 1;
        }
    }
    printf("seed %llu: %ld cases (%ld patterns that do not compile, %ld the library did not "
           "finish); %ld scans of lines, %ld with a match, %ld searches; no differences\n",
           seed, f.cases, f.no_pattern, f.unfinished, f.t.lines, f.t.matched, f.t.searches);
    return 0;
}

static void usage(void)
{
    fputs("usage: history_test [--seconds N] [--seed S [--index I]]\n", stderr);
    exit(2);
}

int main(int argc, char **argv)
{
    double seconds = 10;
    unsigned long long seed = 0;
    long index = -1;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (i + 1 >= argc)
            usage();
        const char *v = argv[++i];
        if (a == "--seconds")
            seconds = atof(v);
        else if (a == "--seed")
            seed = strtoull(v, 0, 10);
        else if (a == "--index")
            index = atol(v);
        else
            usage();
    }
    double until = now() + seconds;
    if (index >= 0) {
        history_case c = make_case(case_seed(seed, index));
        printf("pattern \"%s\" template \"%s\"\n", escaped(c.pattern).c_str(),
               escaped(c.tmpl).c_str());
        for (const std::string &line : c.lines)
            printf("  line \"%s\"\n", escaped(line).c_str());
        figures f;
        return run_case(c, "again", &f) != CASE_SAME;
    }
    if (seed)
        return run_seed(seed, 0, until);
    if (run_fixtures())
        return 1;
    // The first cases of the fixed seed in every run, so that each covers
    // the same ground at least.
    if (run_seed(1, 2000, now() + seconds / 2))
        return 1;
    return run_seed((unsigned long long)time(0), 0, until);
}

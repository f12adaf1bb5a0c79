// Differential fuzz test of the host's shortcuts.
//
// Random patterns from the pattern language, random templates and random
// input (NUL bytes, carriage returns, bytes above ASCII, long lines) go
// two ways:
// - the oracle: the plain in-place substitution, each match spliced into
//   the line with a memory move and the rest of the line searched again
//   with my_regexec, under the empty-match rules (after an empty match the
//   next character is kept; an empty match right where the previous match
//   ended is not replaced; the end of the line ends the loop);
// - the shortcuts, in this process (shortcuts_skip, shortcuts_search and
//   substitute_line, line by line) and, for every few cases, the trovane
//   program itself with -l, -n or neither, and its test build on several
//   threads with small chunks (threaded.cpp).
// Any difference is a failure; the case is written out in the fixture
// format, so that it can join tests/fuzz/fixtures/, which run first.
//
//   fuzz_test --trovane PATH [--threaded PATH] [--seconds N] [--seed S [--index I]]
//             [--fixtures DIR] [--save DIR] [--case FILE]
#include <dirent.h>
#include <signal.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "compiled_pattern.h"
#include "fuzz.h"
#include "pattern_facts.h"
#include "regexp.h"
#include "scan.h"
#include "shortcuts.h"
#include "subst.h"


// ---- random cases

struct rng {
    std::mt19937_64 g;
    bool backrefs = false;   // this case's pattern may hold back-references
    // Back-references, assertions and empty groups mixed: back-references
    // inside groups and repeated, repeated parts that can match the empty
    // string. The library cannot finish some such patterns (see the
    // README); each case runs in a child with a time limit, and those the
    // oracle does not finish are counted and dropped.
    bool mix = false;
    std::vector<int> closed;   // the groups closed so far: what a back-reference may name
    explicit rng(unsigned long long seed) : g(seed) {}
    unsigned below(unsigned n) { return (unsigned)(g() % n); }
    bool chance(unsigned percent) { return below(100) < percent; }
    char pick(const char *s) { return s[below((unsigned)strlen(s))]; }
};

// Each case draws its text from a few bytes, so that matches are frequent
// and repeat in varied surroundings, and so that some lines lack what a
// pattern asks for: words, non-words, NUL, CR and a byte above ASCII.
static const char all_bytes[] = "abcdxyz019 _-.AB";

static std::string make_pool(rng &r)
{
    std::string pool;
    int n = 2 + (int)r.below(5);
    while ((int)pool.size() < n) {
        char c = r.pick(all_bytes);
        if (pool.find(c) == std::string::npos)
            pool += c;
    }
    return pool;
}

static char text_byte(rng &r, const std::string &pool)
{
    unsigned k = r.below(60);
    if (k == 0)
        return '\0';
    if (k == 1)
        return '\r';
    if (k == 2)
        return (char)0xE9;
    if (k < 6)
        return r.pick(all_bytes);
    return pool[r.below((unsigned)pool.size())];
}

static std::string text_line(rng &r, const std::string &pool)
{
    size_t len;
    unsigned k = r.below(100);
    if (k < 10)
        len = 0;
    else if (k < 85)
        len = r.below(16);
    else if (k < 99)
        len = 16 + r.below(120);
    else
        len = 300 + r.below(3000);
    std::string s;
    for (size_t i = 0; i < len; i++)
        s += text_byte(r, pool);
    return s;
}

static char pool_byte(rng &r, const std::string &pool)
{
    return r.chance(85) ? pool[r.below((unsigned)pool.size())] : r.pick(all_bytes);
}

static std::string bracket(rng &r, const std::string &pool)
{
    static const char *classes[] = { "[:alpha:]", "[:digit:]", "[:space:]", "[:upper:]",
                                     "[:punct:]", "[:alnum:]" };
    std::string s = "[";
    if (r.chance(30))
        s += '^';
    if (r.chance(5))
        s += ']';
    int n = 1 + (int)r.below(3);
    for (int i = 0; i < n; i++) {
        unsigned k = r.below(100);
        char c = pool_byte(r, pool);
        if (c == ']' || c == '[' || c == '^' || c == '-')
            c = 'a';
        if (k < 55) {
            s += c;
        } else if (k < 75) {
            char d = pool_byte(r, pool);
            if (d == ']' || d == '[' || d == '^' || d == '-')
                d = 'z';
            s += std::min(c, d);
            s += '-';
            s += std::max(c, d);
        } else if (k < 92) {
            s += classes[r.below(sizeof classes / sizeof *classes)];
        } else if (k < 96) {
            s += std::string("[=") + c + "=]";
        } else {
            s += std::string("[.") + c + ".]";
        }
    }
    if (r.chance(8))
        s += '-';
    return s + "]";
}

static std::string repeat(rng &r)
{
    switch (r.below(8)) {
    case 0: case 1: return "*";
    case 2: return "+";
    case 3: return "?";
    case 4: return "{" + std::to_string(r.below(3)) + "}";
    case 5: return "{" + std::to_string(r.below(3)) + ",}";
    case 6: return "{" + std::to_string(r.below(2)) + "," + std::to_string(1 + r.below(3)) + "}";
    default: return "{," + std::to_string(1 + r.below(3)) + "}";
    }
}

// A piece of pattern and whether it can match the empty string.
struct piece {
    std::string text;
    bool empty;
};

static piece expr(rng &r, const std::string &pool, int depth, int &groups);

// A group: in the mix now and then an empty one, or one with an empty
// alternative.
static piece group(rng &r, const std::string &pool, int depth, int &groups)
{
    int number = ++groups;
    piece g;
    if (r.mix && r.chance(15)) {
        g = { r.chance(50) ? "()" : "(|" + std::string(1, pool_byte(r, pool)) + ")", true };
    } else {
        piece inner = expr(r, pool, depth + 1, groups);
        g = { "(" + inner.text + ")", inner.empty };
    }
    r.closed.push_back(number);
    return g;
}

static piece atom(rng &r, const std::string &pool, int depth, int &groups)
{
    // The mix is about groups and what refers to them.
    if (r.mix && depth < 3 && r.chance(30))
        return group(r, pool, depth, groups);
    unsigned k = r.below(100);
    if (k < 40) {
        char c = pool_byte(r, pool);
        return { c == '.' && r.chance(50) ? "\\." : std::string(1, c), false };
    }
    if (k < 46)
        return { std::string(1, pool_byte(r, pool)) + pool_byte(r, pool) + pool_byte(r, pool),
                 false };
    if (k < 52)
        return { ".", false };
    if (k < 62)
        return { bracket(r, pool), false };
    if (k < 72 && depth < 3)
        return group(r, pool, depth, groups);
    if (k < 80) {
        static const char *ops[] = { "\\w", "\\W", "\\s", "\\S", "\\.", "\\*", "\\\\",
                                     "\\(", "\\{", "\\|", "\\a", "\\n", "}", ")" };
        return { ops[r.below(sizeof ops / sizeof *ops)], false };
    }
    if (k < 92) {
        static const char *anchors[] = { "^", "$", "\\<", "\\>", "\\b", "\\B", "\\`", "\\'" };
        return { anchors[r.below(sizeof anchors / sizeof *anchors)], true };
    }
    return { std::string(1, pool_byte(r, pool)), false };
}

// A back-reference to a group closed before it, and perhaps repeated.
static piece backref(rng &r)
{
    int number = r.closed[r.below((unsigned)r.closed.size())];
    piece b = { "\\" + std::to_string(number % 10 ? number % 10 : 1), true };
    if (r.mix && r.chance(25))
        b.text += r.chance(50) ? "*" : r.chance(50) ? "+" : "{1,3}";
    return b;
}

// The repetition of a piece, or "" for none. Outside the mix, nothing that
// can match the empty string is repeated: on (\>b||){2,} or
// (\B|\S*(.){1,2}|A*){2,}B the library loops for ever, the plain way as
// well. In the mix such a piece gets *, + or ? only, as in the patterns
// that showed faults of the library; an interval on it is what loops.
static std::string repetition(rng &r, const piece &a, bool group)
{
    if (!r.chance(25))
        return "";
    if (!r.mix)
        return a.empty || (group && r.backrefs) ? "" : repeat(r);
    if (!a.empty)
        return repeat(r);
    return std::string(1, r.pick("*+?"));
}

static piece branch(rng &r, const std::string &pool, int depth, int &groups)
{
    piece b = { "", true };
    int n = (int)r.below(depth ? 3 : 5) + (r.mix ? 2 : 0);
    for (int i = 0; i < n; i++) {
        // Outside the mix, back-references only outside groups and never
        // repeated, and then no group repeated either: otherwise the
        // library can take time that grows exponentially with the line,
        // or recurse without end.
        if (r.backrefs && !r.closed.empty() && (r.mix || !depth) && r.chance(r.mix ? 40 : 30)) {
            b.text += backref(r).text;
            continue;
        }
        piece a = atom(r, pool, depth, groups);
        b.text += a.text;
        std::string op = repetition(r, a, a.text[0] == '(');
        b.text += op;
        a.empty = a.empty || op == "*" || op == "?" ||
                  (op.size() > 1 && (op[1] == '0' || op[1] == ','));
        b.empty = b.empty && a.empty;
    }
    return b;
}

static piece expr(rng &r, const std::string &pool, int depth, int &groups)
{
    piece e = branch(r, pool, depth, groups);
    while (r.chance(depth ? 20 : 25)) {
        piece b = branch(r, pool, depth, groups);
        e.text += "|" + b.text;
        e.empty = e.empty || b.empty;
    }
    return e;
}

// Assertions only at the ends of a pattern of one branch: there the exact
// automaton keeps to them, and meets the library's ways with empty
// matches beside them.
static std::string edge_assertions(rng &r)
{
    static const char *anchors[] = { "^", "$", "\\<", "\\>", "\\b", "\\B", "\\`", "\\'" };
    std::string s;
    for (int n = (int)r.below(3); n > 0; n--)
        s += anchors[r.below(sizeof anchors / sizeof *anchors)];
    return s;
}

// A byte of the pool, or a list of one or two of them, repeated: a run
// of one class.
static std::string class_run(rng &r, const std::string &pool)
{
    auto byte = [&] {
        char c = pool_byte(r, pool);
        return std::string(strchr(".[]^-\\*+?{}()|$", c) ? "a" : std::string(1, c));
    };
    std::string c = r.chance(40) ? byte() : "[" + byte() + (r.chance(50) ? byte() : "") + "]";
    static const char *runs[] = { "+", "+", "*", "?", "{1,3}", "{2,}" };
    return c + runs[r.below(sizeof runs / sizeof *runs)];
}

// Parts side by side at the top, most of them groups that the template
// reads: runs of one class, which the next part may or may not be able
// to begin with, bytes, and alternatives of one width or of several.
// Where the parts fix the groups, their places follow from the match
// alone (layout.h); the others are near misses.
static std::string top_parts(rng &r, const std::string &pool)
{
    std::string p = r.chance(20) ? edge_assertions(r) : "";
    for (int n = 2 + (int)r.below(3); n > 0; n--) {
        std::string part;
        switch (r.below(6)) {
        case 0: case 1: case 2: part = class_run(r, pool); break;
        case 3: part = std::string(1, pool_byte(r, pool)); break;
        case 4: part = std::string(1, pool_byte(r, pool)) + "|" + pool_byte(r, pool) + (r.chance(50) ? std::string(1, pool_byte(r, pool)) : ""); break;
        default: part = bracket(r, pool); break;
        }
        if (part.find('|') != std::string::npos || r.chance(75))
            part = "(" + part + ")";
        p += part;
    }
    return p + (r.chance(20) ? edge_assertions(r) : "");
}

// A group of a class run, bytes, and the group again, among other parts:
// lines where no run comes again after the bytes are ruled out (echo.h).
// Runs that may be empty, a reference to another group, and no bytes
// between are near misses.
static std::string echo_parts(rng &r, const std::string &pool)
{
    auto byte = [&] {
        char c = pool_byte(r, pool);
        return std::string(strchr(".[]^-\\*+?{}()|$", c) ? " " : std::string(1, c));
    };
    // A word's start before the group is kept to.
    static const char *openings[] = { "\\b", "\\<" };
    std::string p = r.chance(40) ? openings[r.below(2)] : r.chance(30) ? edge_assertions(r) : "";
    bool before = r.chance(30);
    if (before)
        p += "(" + byte() + "?)";
    p += "(" + class_run(r, pool) + ")";
    for (int n = r.chance(15) ? 0 : 1 + (int)r.below(2); n > 0; n--)
        p += byte();
    p += before && r.chance(70) ? "\\2" : "\\1";
    if (r.chance(40))
        p += class_run(r, pool);
    return p + (r.chance(30) ? edge_assertions(r) : "");
}

static std::string make_pattern(rng &r, const std::string &pool)
{
    int groups = 0;
    if (r.backrefs && r.chance(40))
        return echo_parts(r, pool);
    if (!r.backrefs && r.chance(15))
        return top_parts(r, pool);
    if (!r.backrefs && r.chance(15))
        return edge_assertions(r) + branch(r, pool, 0, groups).text + edge_assertions(r);
    std::string p = expr(r, pool, 0, groups).text;
    // Now and then something the library reads in its own way: a
    // repetition with nothing before it, which it drops.
    if (r.chance(3))
        p.insert(0, r.chance(50) ? "*" : "+");
    return p;
}

static std::string make_template(rng &r)
{
    std::string t;
    int n = (int)r.below(5);
    for (int i = 0; i < n; i++) {
        unsigned k = r.below(100);
        if (k < 40)
            t += r.pick("xyz-<>a ");
        else if (k < 80)
            t += "\\" + std::to_string(r.below(4));
        else if (k < 85)
            t += "\\\\";
        else if (k < 90)
            t += "\\n";
        else if (k < 94)
            t += "\n";   // a real newline: ^ and $ may then match inside a line
        else if (k < 97)
            t += "&";
        else
            t += "\\9";
    }
    return t;
}

static fuzz_case make_case(unsigned long long seed)
{
    rng r(seed);
    fuzz_case c;
    static const char *modes[] = { "", "", "", "-l", "-n", "-l -n" };
    c.options = modes[r.below(6)];
    std::string pool = make_pool(r);
    r.mix = r.chance(25);
    c.mixed = r.mix;
    r.backrefs = r.mix ? r.chance(70) : r.chance(15);
    c.pattern = make_pattern(r, pool);
    c.tmpl = make_template(r);
    if (c.pattern == "-a" || c.pattern == "-l" || c.pattern == "-n")
        c.pattern += "x";
    if (c.tmpl == "-a" || c.tmpl == "-l" || c.tmpl == "-n")
        c.tmpl += "x";
    int lines = (int)r.below(40);
    for (int i = 0; i < lines; i++)
        c.input += text_line(r, pool) + "\n";
    if (r.chance(2)) {
        // A line longer than the first block of the reader.
        std::string big;
        for (int i = 0; i < 70000 + (int)r.below(70000); i++)
            big += text_byte(r, pool);
        c.input += big + "\n";
    }
    if (r.chance(3)) {
        // Lines across the reader's block ends: of a length that puts a
        // newline right at the end of a block, or of any length.
        static const int widths[] = { 63, 127, 255, 4095 };
        int width = r.chance(50) ? widths[r.below(4)] : 5 + (int)r.below(200);
        int total = 66000 + (int)r.below(140000);
        std::string row;
        for (int i = 0; i < width; i++)
            row += text_byte(r, pool);
        for (int at = 0; at < total; at += width + 1) {
            row[r.below((unsigned)width)] = text_byte(r, pool);
            c.input += row + "\n";
        }
    }
    if (r.chance(30))
        c.input += text_line(r, pool);   // a last line without a newline
    return c;
}

// ---- the oracle

static std::vector<std::string> split_lines(const std::string &input)
{
    std::vector<std::string> lines;
    size_t at = 0;
    while (at < input.size()) {
        size_t nl = input.find('\n', at);
        if (nl == std::string::npos)
            nl = input.size();
        lines.push_back(input.substr(at, nl - at));
        at = nl + 1;
    }
    return lines;
}

// The template expanded for the last match, as my_regsub expands it.
// Returns 1 when a group ends before it begins, which my_regsub reports
// as "damaged match string" (the library gives such groups now and then
// with back-references).
static int expand(const regexp *prog, const char *tmpl, std::string *out)
{
    out->clear();
    for (const char *p = tmpl; *p; p++) {
        if (p[0] == '\\' && p[1] == '\\') {
            *out += '\\';
            p++;
        } else if (p[0] == '\\' && p[1] >= '0' && p[1] <= '9') {
            int d = *++p - '0';
            if (prog->startp[d] && prog->endp[d]) {
                if (prog->endp[d] < prog->startp[d])
                    return 1;
                out->append(prog->startp[d], (size_t)(prog->endp[d] - prog->startp[d]));
            }
        } else {
            *out += *p;
        }
    }
    return 0;
}

// The line after substitution, edited in place; `matched` tells whether
// the first search found anything. Returns 1 on "damaged match string".
static int oracle_line(regexp *prog, const char *tmpl, const std::string &line, int *matched,
                       std::string *result)
{
    std::vector<char> buf(line.begin(), line.end());
    buf.push_back('\0');
    size_t ptr = 0;
    size_t l = line.size();
    *result = line;
    *matched = my_regexec(prog, buf.data(), (int)l, 1);
    if (!*matched)
        return 0;
    int after_match = 0;
    std::string exp;
    for (;;) {
        size_t ptr1 = (size_t)(prog->startp[0] - buf.data());
        size_t len = (size_t)(prog->endp[0] - prog->startp[0]);
        if (len == 0 && ptr1 == ptr && after_match) {
            ptr++;   // no new match right where the last one ended
            l--;
            after_match = 0;
        } else {
            if (expand(prog, tmpl, &exp))
                return 1;
            size_t len1 = exp.size();
            size_t tail = l - (ptr1 - ptr) - len + 1;
            if (len1 > len)
                buf.resize(buf.size() + len1 - len);
            memmove(buf.data() + ptr1 + len1, buf.data() + ptr1 + len, tail);
            if (len1 < len)
                buf.resize(buf.size() - (len - len1));
            memcpy(buf.data() + ptr1, exp.data(), len1);
            l = l - (ptr1 - ptr) - len;
            ptr = ptr1 + len1;
            after_match = 1;
            if (len == 0 && l > 0) {
                ptr++;   // keep the character after an empty match
                l--;
                after_match = 0;
            }
        }
        if (l == 0 || !my_regexec(prog, buf.data() + ptr, (int)l, ptr == 0))
            break;
    }
    result->assign(buf.data(), buf.size() - 1);
    return 0;
}

static int has_option(const fuzz_case &c, const char *opt)
{
    return c.options.find(opt) != std::string::npos;
}

// What the plain path makes of one line.
struct line_answer {
    int matched;          // the first search found a match
    int damaged;          // the expansion met "damaged match string"
    std::string result;   // the line after substitution
};

// The plain path's answer for every line. REQUIRES: the pattern compiles.
static std::vector<line_answer> plain_answers(const fuzz_case &c,
                                              const std::vector<std::string> &lines)
{
    regexp *prog = compile(c.pattern);
    std::vector<line_answer> answers(lines.size());
    for (size_t i = 0; i < lines.size(); i++) {
        line_answer &a = answers[i];
        a.damaged = oracle_line(prog, c.tmpl.c_str(), lines[i], &a.matched, &a.result);
    }
    release(prog);
    return answers;
}

static outcome oracle(const fuzz_case &c, const std::string &name,
                      const std::vector<line_answer> &answers);

outcome oracle(const fuzz_case &c, const std::string &name)
{
    std::string msg;
    if (compile_error(c.pattern, &msg))
        return oracle(c, name, std::vector<line_answer>());
    return oracle(c, name, plain_answers(c, split_lines(c.input)));
}

static outcome oracle(const fuzz_case &c, const std::string &name,
                      const std::vector<line_answer> &answers)
{
    outcome o = { "", "", 1 };
    std::string msg;
    if (compile_error(c.pattern, &msg)) {
        o.err = "regular string error: " + msg;
        o.code = 2;
        return o;
    }
    int all = !has_option(c, "-l");
    int printname = has_option(c, "-n");
    for (const line_answer &a : answers) {
        if (printname) {
            // Only the first search counts; after the name the rest is only read.
            if (!a.matched)
                continue;
            o.out += name + "\n";
            o.code = 0;
            break;
        }
        if (a.damaged) {
            o.err = "regular string error: damaged match string";
            o.code = 2;
            break;
        }
        if (a.matched)
            o.code = 0;
        if (all || a.matched)
            o.out += a.result + "\n";
    }
    return o;
}

// ---- the shortcuts in this process


// Answers of the shortcuts that the audit checked in this case: all, and
// those of the exact automaton.
static long audited, audited_exact;

// Returns a description of the first difference, or "".
static std::string check_shortcuts(const fuzz_case &c, const std::vector<std::string> &lines,
                                   const std::vector<line_answer> &answers)
{
    pattern_facts facts;
    read_pattern(c.pattern.c_str(), &facts);
    if (!facts.understood)
        return "";
    // The scans of each kind in turn: the vector ones at the edges of their
    // blocks, and the one byte at a time that a processor without them takes.
    static const int kinds[] = { SCAN_AVX2, SCAN_SSE2, SCAN_SCALAR };
    scan_use(kinds[c.input.size() % 3]);
    regexp *prog = compile(c.pattern);
    shortcuts *fast = shortcuts_make(prog, c.pattern.c_str(), c.tmpl.c_str());
    // Every search the shortcuts answer is also asked of the library, so
    // that a wrong answer is caught where it is given, even when the line
    // comes out the same.
    if (shortcuts_audit(fast, c.pattern.c_str()))
        return "no memory for the audit";
    std::string diff;
    text_buf out = { 0, 0, 0 };
    // Up to the first line whose expansion is damaged, which would end
    // this process.
    for (size_t i = 0; i < lines.size() && diff.empty() && !answers[i].damaged; i++) {
        const std::string &want = answers[i].result;
        std::vector<char> buf(lines[i].begin(), lines[i].end());
        buf.push_back('\0');
        int found = shortcuts_search(fast, buf.data(), (int)lines[i].size(), 1);
        std::string got = lines[i];
        if (found) {
            substitute_line(fast, prog, c.tmpl.c_str(), buf.data(), lines[i].size(), &out);
            got.assign(out.data, out.len);
        }
        if (found != answers[i].matched || got != want)
            diff = "line " + std::to_string(i) + " \"" + escaped(lines[i]) + "\": expected \"" +
                   escaped(want) + "\", shortcut gave \"" + escaped(got) + "\"";
        else if (*shortcuts_audit_failure(fast))
            diff = "line " + std::to_string(i) + " \"" + escaped(lines[i]) + "\": " +
                   shortcuts_audit_failure(fast);
    }
    // No skipped line may hold a match: at the end of the input, and with
    // the input cut anywhere before it.
    std::vector<size_t> starts;
    for (size_t at = 0, i = 0; i < lines.size(); i++) {
        starts.push_back(at);
        at += lines[i].size() + 1;
    }
    size_t cut = c.input.empty() ? 0 : (size_t)(c.pattern.size() * 7919 % c.input.size());
    for (int pass = 0; pass < 2 && diff.empty(); pass++) {
        size_t n = pass ? cut : c.input.size();
        size_t line = 0;
        while (line < lines.size() && starts[line] < n && diff.empty()) {
            size_t skip = shortcuts_skip(fast, c.input.data() + starts[line], n - starts[line], !pass);
            if (!skip) {
                line++;
                continue;
            }
            size_t end = starts[line] + skip;
            int whole = end <= n && (c.input[end - 1] == '\n' || (end == n && !pass));
            if (!whole)
                diff = "skip of " + std::to_string(skip) + " from line " + std::to_string(line) +
                       " does not end a line";
            for (; diff.empty() && line < lines.size() && starts[line] < end; line++)
                if (answers[line].matched)
                    diff = "line " + std::to_string(line) + " was skipped but matches";
        }
    }
    audited = shortcuts_audit_count(fast, 0);
    audited_exact = shortcuts_audit_count(fast, 1);
    free(out.data);
    shortcuts_free(fast);
    release(prog);
    return diff;
}

// ---- the program

static pid_t program_pid;   // the program under way, or 0

static std::string read_all(int fd)
{
    std::string s;
    char chunk[65536];
    ssize_t got;
    while ((got = read(fd, chunk, sizeof chunk)) > 0)
        s.append(chunk, (size_t)got);
    return s;
}

// Writes `input` into the pipe from a child of its own, in pieces of
// varied size, so that the reader gets it in short reads.
static void feed(int *in_pipe, const std::string &input)
{
    if (fork() == 0) {
        close(in_pipe[0]);
        for (size_t at = 0, step = 1; at < input.size(); at += step, step = step * 7 % 4099 + 1)
            if (write(in_pipe[1], input.data() + at, std::min(step, input.size() - at)) < 0)
                break;
        _exit(0);
    }
    close(in_pipe[0]);
    close(in_pipe[1]);
}

outcome run_program(const char *exe, const fuzz_case &c, const std::string &path, const run_how &how)
{
    std::vector<std::string> args = { exe };
    if (has_option(c, "-l"))
        args.push_back("-l");
    if (has_option(c, "-n"))
        args.push_back("-n");
    args.push_back(c.pattern);
    args.push_back(c.tmpl);
    if (!how.from_pipe)
        args.push_back(path);
    std::vector<char *> argv;
    for (std::string &a : args)
        argv.push_back(&a[0]);
    argv.push_back(0);

    char err_path[] = "/tmp/trovane-fuzz-err-XXXXXX";
    int err_fd = mkstemp(err_path);
    int out_pipe[2];
    if (err_fd < 0 || pipe(out_pipe)) {
        perror("fuzz_test");
        exit(2);
    }
    int in_pipe[2] = { -1, -1 };
    if (how.from_pipe && pipe(in_pipe)) {
        perror("fuzz_test");
        exit(2);
    }
    pid_t pid = fork();
    program_pid = pid;
    if (pid == 0) {
        for (const std::string &e : how.env)
            putenv(strdup(e.c_str()));
        if (how.from_pipe) {
            dup2(in_pipe[0], 0);
            close(in_pipe[1]);
        }
        dup2(out_pipe[1], 1);
        dup2(err_fd, 2);
        close(out_pipe[0]);
        execv(exe, argv.data());
        _exit(127);
    }
    close(out_pipe[1]);
    if (how.from_pipe)
        feed(in_pipe, c.input);
    outcome o;
    o.out = read_all(out_pipe[0]);
    close(out_pipe[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    program_pid = 0;
    if (how.from_pipe)
        wait(0);   // the feeder
    o.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    lseek(err_fd, 0, SEEK_SET);
    o.err = read_all(err_fd);
    close(err_fd);
    unlink(err_path);
    return o;
}

static std::string check_program(const char *exe, const fuzz_case &c, const std::string &path,
                                 const std::vector<line_answer> &answers)
{
    outcome want = oracle(c, path, answers);
    outcome got = run_program(exe, c, path);
    if (got.out == want.out && got.code == want.code && got.err == want.err)
        return "";
    return "program gave exit " + std::to_string(got.code) + ", output \"" + escaped(got.out) +
           "\", errors \"" + escaped(got.err) + "\"; expected exit " +
           std::to_string(want.code) + ", output \"" + escaped(want.out) + "\", errors \"" +
           escaped(want.err) + "\"";
}

// ---- the fixture format: one field per line, bytes escaped

std::string escaped(const std::string &s)
{
    std::string e;
    for (unsigned char ch : s) {
        if (ch == '\\')
            e += "\\\\";
        else if (ch == '\n')
            e += "\\n";
        else if (ch == '\r')
            e += "\\r";
        else if (ch == '"')
            e += "\\\"";
        else if (ch < 0x20 || ch >= 0x7F) {
            char hex[8];
            snprintf(hex, sizeof hex, "\\x%02X", ch);
            e += hex;
        } else
            e += (char)ch;
    }
    return e;
}

static int unescape(const std::string &e, std::string *s)
{
    s->clear();
    for (size_t i = 0; i < e.size(); i++) {
        if (e[i] != '\\') {
            *s += e[i];
            continue;
        }
        if (++i == e.size())
            return 1;
        char ch = e[i];
        if (ch == 'n')
            *s += '\n';
        else if (ch == 'r')
            *s += '\r';
        else if (ch == '\\' || ch == '"')
            *s += ch;
        else if (ch == 'x' && i + 2 < e.size() + 0 && isxdigit((unsigned char)e[i + 1]) &&
                 isxdigit((unsigned char)e[i + 2])) {
            *s += (char)strtol(e.substr(i + 1, 2).c_str(), 0, 16);
            i += 2;
        } else
            return 1;
    }
    return 0;
}

static void write_case(const std::string &path, const fuzz_case &c, const std::string &why)
{
    FILE *f = fopen(path.c_str(), "w");
    if (!f)
        return;
    fprintf(f, "# %s\noptions: %s\npattern: %s\ntemplate: %s\ninput: %s\n", escaped(why).c_str(),
            c.options.c_str(), escaped(c.pattern).c_str(), escaped(c.tmpl).c_str(),
            escaped(c.input).c_str());
    fclose(f);
}

static int read_case(const std::string &path, fuzz_case *c)
{
    FILE *f = fopen(path.c_str(), "r");
    if (!f)
        return 1;
    std::string text = read_all(fileno(f));
    fclose(f);
    int fields = 0;
    size_t at = 0;
    while (at < text.size()) {
        size_t nl = text.find('\n', at);
        std::string line = text.substr(at, nl == std::string::npos ? std::string::npos : nl - at);
        at = nl == std::string::npos ? text.size() : nl + 1;
        if (line.empty() || line[0] == '#')
            continue;
        size_t colon = line.find(": ");
        std::string key = line.substr(0, colon == std::string::npos ? line.size() : colon);
        std::string value = colon == std::string::npos ? "" : line.substr(colon + 2);
        if (key == "options" || key == "options:") {
            c->options = value;
            fields |= 1;
        } else if (key == "pattern" && !unescape(value, &c->pattern)) {
            fields |= 2;
        } else if (key == "template" && !unescape(value, &c->tmpl)) {
            fields |= 4;
        } else if (key == "input" && !unescape(value, &c->input)) {
            fields |= 8;
        } else {
            return 1;
        }
    }
    return fields != 15;
}

// ---- the run

struct settings {
    const char *trovane = 0;
    const char *threaded = 0;      // the test build of the threaded filter
    double seconds = 20;
    unsigned long long seed = 0;   // 0: the fixed seed, then one from the clock
    const char *fixtures = 0;
    std::string save = ".";
    const char *one_case = 0;
    long index = -1;               // with --seed: only this case of it
};

static std::string temp_dir;

// Each case runs in a child of this process. The plain path gets
// ORACLE_SECONDS: a case it does not finish in that time, or on which it
// runs out of memory or stack, is one the library cannot finish (see the
// README), and is dropped. Once the plain path has its answer, the
// shortcuts and the program get CASE_SECONDS, and taking longer is a
// failure.
#define ORACLE_SECONDS 5
#define CASE_SECONDS 60
#define CASE_MEMORY ((rlim_t)2 << 30)
enum { CASE_SAME = 0, CASE_DIFFERENT = 1, CASE_TIMEOUT = 3, CASE_UNFINISHED = 4 };

static char current[512];     // the case under way, for the watchdog
static int oracle_done;       // the plain path has its answer

static void on_alarm(int)
{
    if (!oracle_done)
        _exit(CASE_UNFINISHED);
    if (program_pid)
        kill(program_pid, SIGKILL);
    static const char head[] = "FAIL no end within the time for one case: ";
    ssize_t ignored = write(2, head, sizeof head - 1);
    ignored = write(2, current, strlen(current));
    ignored = write(2, "\n", 1);
    (void)ignored;
    _exit(CASE_TIMEOUT);
}

static void report_failure(const settings &s, const fuzz_case &c, const std::string &label,
                           const std::string &diff)
{
    std::string file = s.save + "/fuzz-failure-" + label + ".case";
    write_case(file, c, diff);
    fprintf(stderr,
            "FAIL %s\n  options \"%s\" pattern \"%s\" template \"%s\"\n  %s\n  written to %s\n",
            label.c_str(), c.options.c_str(), escaped(c.pattern).c_str(),
            escaped(c.tmpl).c_str(), diff.c_str(), file.c_str());
}

// The child's work: the plain path, then the shortcuts and the program.
// Tells the parent through `done` when the plain path has its answer.
[[noreturn]] static void case_child(const settings &s, const fuzz_case &c, int with_program,
                                    const std::string &label, int done)
{
#ifndef __SANITIZE_ADDRESS__
    // The sanitizer's shadow memory does not fit such a limit.
    rlimit mem = { CASE_MEMORY, CASE_MEMORY };
    setrlimit(RLIMIT_AS, &mem);
#endif
    std::string path = temp_dir + "/input.txt";
    FILE *f = fopen(path.c_str(), "wb");
    if (!f || fwrite(c.input.data(), 1, c.input.size(), f) != c.input.size() || fclose(f)) {
        perror(path.c_str());
        _exit(2);
    }
    alarm(ORACLE_SECONDS);
    std::string msg;
    std::vector<std::string> lines = split_lines(c.input);
    std::vector<line_answer> answers;
    int compiles = !compile_error(c.pattern, &msg);
    if (compiles)
        answers = plain_answers(c, lines);
    oracle_done = 1;
    alarm(CASE_SECONDS);
    if (write(done, "o", 1) != 1)
        _exit(2);
    std::string diff;
    if (compiles)
        diff = check_shortcuts(c, lines, answers);
    long counts[2] = { audited, audited_exact };
    if (write(done, counts, sizeof counts) != (ssize_t)sizeof counts)
        _exit(2);
    if (diff.empty() && with_program)
        diff = check_program(s.trovane, c, path, answers);
    if (diff.empty() && with_program && s.threaded)
        diff = check_threaded(s.threaded, c, path);
    if (diff.empty())
        _exit(CASE_SAME);
    report_failure(s, c, label, diff);
    _exit(CASE_DIFFERENT);
}

// Searches that the audit checked in all cases run, those of the exact
// automaton, and the cases with one of those.
static struct {
    long audited, exact, exact_cases;
} totals;

// Runs one case both ways. Returns CASE_SAME, CASE_UNFINISHED, or, after
// writing the case out, CASE_DIFFERENT.
static int try_case(const settings &s, const fuzz_case &c, int with_program,
                    const std::string &label)
{
    snprintf(current, sizeof current, "%s pattern \"%s\" template \"%s\"", label.c_str(),
             escaped(c.pattern).c_str(), escaped(c.tmpl).c_str());
    int done[2];
    if (pipe(done)) {
        perror("fuzz_test");
        exit(2);
    }
    fflush(stdout);
    fflush(stderr);
    pid_t pid = fork();
    if (pid == 0) {
        close(done[0]);
        case_child(s, c, with_program, label, done[1]);
    }
    close(done[1]);
    char got;
    int oracle_answered = read(done[0], &got, 1) == 1;
    long counts[2] = { 0, 0 };
    if (oracle_answered && read(done[0], counts, sizeof counts) == (ssize_t)sizeof counts) {
        totals.audited += counts[0];
        totals.exact += counts[1];
        totals.exact_cases += counts[1] > 0;
    }
    close(done[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    if (!oracle_answered)
        return CASE_UNFINISHED;
    if (WIFEXITED(status) && WEXITSTATUS(status) == CASE_SAME)
        return CASE_SAME;
    if (WIFEXITED(status) && WEXITSTATUS(status) == CASE_DIFFERENT)
        return CASE_DIFFERENT;
    std::string why = WIFSIGNALED(status)
                          ? "the shortcuts ended by signal " + std::to_string(WTERMSIG(status))
                          : "no end within the time for one case (exit " +
                                std::to_string(WEXITSTATUS(status)) + ")";
    report_failure(s, c, label, why);
    return CASE_DIFFERENT;
}

static int run_fixtures(const settings &s)
{
    if (!s.fixtures)
        return 0;
    DIR *d = opendir(s.fixtures);
    if (!d) {
        fprintf(stderr, "fuzz_test: no fixtures folder %s\n", s.fixtures);
        return 1;
    }
    std::vector<std::string> names;
    while (dirent *e = readdir(d)) {
        std::string n = e->d_name;
        if (n.size() > 5 && n.compare(n.size() - 5, 5, ".case") == 0)
            names.push_back(n);
    }
    closedir(d);
    std::sort(names.begin(), names.end());
    int failed = 0;
    for (const std::string &n : names) {
        fuzz_case c;
        if (read_case(std::string(s.fixtures) + "/" + n, &c)) {
            fprintf(stderr, "fuzz_test: cannot read fixture %s\n", n.c_str());
            failed = 1;
            continue;
        }
        std::string label = "fixture-" + n.substr(0, n.size() - 5);
        int r = try_case(s, c, 1, label);
        if (r == CASE_UNFINISHED)
            fprintf(stderr, "FAIL %s: the plain path does not finish it\n", label.c_str());
        failed |= r != CASE_SAME;
    }
    printf("%zu fixtures\n", names.size());
    return failed;
}

// Cases from one seed until the time is up; the first 500 of the fixed
// seed always run, so that every run covers the same ground at least.
static int run_seed(const settings &s, unsigned long long seed, double until, long least)
{
    long mixed = 0;
    long unfinished = 0;
    for (long i = 0;; i++) {
        timespec now;
        clock_gettime(CLOCK_MONOTONIC, &now);
        if (i >= least && now.tv_sec + now.tv_nsec * 1e-9 >= until) {
            printf("seed %llu: %ld cases, %ld of them mixed; %ld the plain path did not finish\n",
                   seed, i, mixed, unfinished);
            printf("  so far %ld searches of the shortcuts checked against the library, %ld of "
                   "them answered by the exact automaton, in %ld cases\n",
                   totals.audited, totals.exact, totals.exact_cases);
            return 0;
        }
        fuzz_case c = make_case(seed * 1000003ULL + (unsigned long long)i);
        std::string label = std::to_string(seed) + "-" + std::to_string(i);
        mixed += c.mixed;
        int r = try_case(s, c, i % 4 == 0 || c.input.size() > 65536, label);
        unfinished += r == CASE_UNFINISHED;
        if (r == CASE_DIFFERENT) {
            fprintf(stderr, "  again with: --seed %llu --index %ld\n", seed, i);
            return 1;
        }
    }
}

static int one_case(const settings &s, const fuzz_case &c, const std::string &label)
{
    int r = try_case(s, c, 1, label);
    if (r == CASE_UNFINISHED)
        printf("the plain path does not finish this case\n");
    return r == CASE_DIFFERENT;
}

static void usage(void)
{
    fputs("usage: fuzz_test --trovane PATH [--threaded PATH] [--seconds N] [--seed S [--index I]]"
          " [--fixtures DIR] [--save DIR] [--case FILE]\n", stderr);
    exit(2);
}

int main(int argc, char **argv)
{
    settings s;
    for (int i = 1; i < argc; i++) {
        std::string a = argv[i];
        if (i + 1 >= argc)
            usage();
        const char *v = argv[++i];
        if (a == "--trovane")
            s.trovane = v;
        else if (a == "--threaded")
            s.threaded = v;
        else if (a == "--seconds")
            s.seconds = atof(v);
        else if (a == "--seed")
            s.seed = strtoull(v, 0, 10);
        else if (a == "--fixtures")
            s.fixtures = v;
        else if (a == "--save")
            s.save = v;
        else if (a == "--case")
            s.one_case = v;
        else if (a == "--index")
            s.index = atol(v);
        else
            usage();
    }
    if (!s.trovane)
        usage();
    char dir[] = "/tmp/trovane-fuzz-XXXXXX";
    if (!mkdtemp(dir)) {
        perror("fuzz_test");
        return 2;
    }
    temp_dir = dir;
    signal(SIGALRM, on_alarm);

    int failed = 0;
    if (s.index >= 0) {
        fuzz_case c = make_case(s.seed * 1000003ULL + (unsigned long long)s.index);
        write_case(s.save + "/fuzz-case.case", c, "generated");
        failed = one_case(s, c, std::to_string(s.seed) + "-" + std::to_string(s.index));
    } else if (s.one_case) {
        fuzz_case c;
        if (read_case(s.one_case, &c)) {
            fprintf(stderr, "fuzz_test: cannot read %s\n", s.one_case);
            return 2;
        }
        failed = one_case(s, c, "again");
    } else {
        failed = run_fixtures(s);
        timespec start;
        clock_gettime(CLOCK_MONOTONIC, &start);
        double t0 = start.tv_sec + start.tv_nsec * 1e-9;
        if (!failed && s.seed) {
            failed = run_seed(s, s.seed, t0 + s.seconds, 0);
        } else if (!failed) {
            failed = run_seed(s, 1, t0 + s.seconds / 2, 500);
            unsigned long long clock_seed = (unsigned long long)time(0);
            if (!failed)
                failed = run_seed(s, clock_seed, t0 + s.seconds, 0);
        }
    }
    unlink((temp_dir + "/input.txt").c_str());
    rmdir(dir);
    if (!failed)
        printf("no differences\n");
    return failed;
}

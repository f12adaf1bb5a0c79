// The host's and the Windows program's shortcuts. Every answer is the one
// my_regexec gives; what changes is how often the library is asked and
// how much work each question costs:
// - lines without any literal that every match holds are not searched,
//   nor lines, or rests of lines, in which a small automaton that follows
//   a widened pattern finds no match (see linedfa);
// - for the patterns it is exact for (spandfa.h), an automaton finds the
//   match itself, from the places where one may begin (found by vector
//   scans, scan.h), or in one pass where runs from single places would read
//   much in vain (leftdfa.h); the library is asked only for the groups that
//   the template reads, anchored at the match, and for searches the
//   automaton leaves to it;
// - otherwise, where every match begins with a literal, or where the line
//   automaton can tell, the library's search starts where a match may
//   begin; a pattern with groups is first searched for where its match
//   lies, which is cheap, and then asked for the groups of that match alone;
// - the groups of a match depend on nothing but the match text and what
//   lies beside it, so they are kept in a small table and taken from there
//   when a match comes again that the pattern cannot tell from a kept one.
// Asking for fewer groups than my_regexec asks for is not done: with them
// the library may reject a match that it accepts without them.
// With back-references the library's answer depends on where a search
// starts; such patterns are searched exactly as my_regexec searches them,
// and the shortcuts only rule out lines and rests of lines in which no
// match can lie at all.
// The searches of the shortcuts use their own compiled copy of the
// pattern, so that the plain layer's record stays as my_regcomp made it.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "shortcuts.h"
#include "subst_loop.h"
#include "echo.h"
#include "expand.h"
#include "graph.h"
#include "layout.h"
#include "leftdfa.h"
#include "linedfa.h"
#include "memrchr.h"
#include "pattern_facts.h"
#include "scan.h"
#include "spandfa.h"

#define MEMO_SLOTS 1024               // a power of two
#define MEMO_MATCH 64                 // longer match texts are not kept
#define MEMO_KEY (MEMO_MATCH + 2)     // the sides, then the text

// Each shortcut costs something when it does not pay: it counts how often
// it paid in each round of tries, and rests for a while after a round in
// which it paid too seldom, twice as long after each such round in a row,
// up to 1 << METER_LONGER times as long.
#define METER_ROUND 1024
#define METER_REST 16384
#define METER_LONGER 5

struct meter {
    unsigned tries, wins, rest;
    unsigned failed;   // rounds in a row in which it paid too seldom
};

// Nonzero while the shortcut rests; each call counts one use of it missed.
static int resting(meter *m)
{
    if (!m->rest)
        return 0;
    m->rest--;
    return 1;
}

// Counts one try; `need` is how many of a round must pay.
static void count_try(meter *m, int won, unsigned need)
{
    m->wins += (unsigned)(won != 0);
    if (++m->tries < METER_ROUND)
        return;
    if (m->wins < need) {
        m->rest = METER_REST << m->failed;
        m->failed += m->failed < METER_LONGER;
    } else {
        m->failed = 0;
    }
    m->tries = 0;
    m->wins = 0;
}

struct memo_slot {
    unsigned char len;                // key bytes; 0 for an empty slot
    unsigned char key[MEMO_KEY];
    regoff_t start[NSUBEXP];          // from the start of the match; -1 absent
    regoff_t end[NSUBEXP];
};

struct shortcuts {
    regexp *prog;
    re_pattern_buffer buffer;         // the shortcuts' own copy of the pattern
    int own;                          // `buffer` is compiled
    unsigned char canon[256];         // the least byte the pattern cannot tell from each byte
    unsigned char side[256];          // what the library sees of a byte beside a match
    int plain;                        // every search is my_regexec's
    int nregs;                        // registers my_regexec has filled: the groups and the match
    literal_set literals;
    int lead;                         // every match begins with one of the literals
    literal_scan literal_finder;      // of `literals`, when there are some
    int echoes;                       // `echo` rules lines out
    echo_test echo;
    memo_slot *memo;                  // null: each search asks for the groups at once
    pattern_graph *graph;             // what the automata follow; null: none
    line_dfa *dfa;                    // null: every line may match
    line_dfa *starts;                 // null: a match may begin anywhere
    span_dfa *span;                   // null: the library finds the match
    pattern_graph *back_graph;        // the graph read backwards
    left_dfa *left;                   // with `span`, where the match ends; null: not made yet
    span_dfa *back;                   // with `left`, where it begins
    int one_pass_failed;              // they could not be made
    byte_scan first_bytes;            // with `span`: bytes that begin a match
    int scan_first;                   // first_bytes is of use: no match is empty
    const unsigned char *begins[4];   // with scan_first: those after a byte of each SIDE_
    unsigned char span_side[256];     // with `span`: the SIDE_ of each byte
    pair_scan pairs;                  // the places begins tells, after the first
    int pairs_known;                  // `pairs` is of use
    int line_start_only;              // with `span`: matches begin only where a line does
    size_t run_least, run_most;       // with `span`: the pattern is one run of first_bytes,
                                      // this long; run_least 0 when it is not
    int asserts;                      // the pattern holds an assertion
    int groups_read;                  // the template reads a group that the pattern has
    int groups_null;                  // prog's entries after the first are all null
    unsigned char reads[NSUBEXP];     // nonzero for the groups 1 to 9 that the template reads
    group_layout *layout;             // with `span`: where the groups read lie; null: asked
    compiled_template tmpl;           // with `span`: the template, for the walk
    int walks;                        // the walk is of use: `tmpl` is read
    char *walk_line;                  // the line under way in the walk
    size_t walk_len;
    regoff_t walk_start[NSUBEXP];     // the match last found there, as offsets; -1: none
    regoff_t walk_end[NSUBEXP];
    int may_mark;                     // a line's search may find where matches begin backwards
    span_dfa *floating_back;          // with may_mark: the automaton that does; null: not made yet
    int marks_failed;                 // it could not be made
    unsigned char *marks;             // marks[i] nonzero where a match of the line may begin
    size_t marks_cap;
    int marked;                       // marks hold marks_line after marks_from
    const char *marks_line;
    size_t marks_len, marks_from;
    int mark_first;                   // the first search of a line marks it
    unsigned rounds;                  // rounds of MARK_ROUND lines so far
    unsigned round_lines;             // lines searched in this round
    size_t round_bytes;               // their bytes
    size_t round_failed;              // places tried in vain in them, without marks
    int audit;                        // each answer is checked by audit_buffer
    re_pattern_buffer audit_buffer;   // the pattern as my_regcomp compiles it
    re_registers audit_regs;
    char failure[512];                // the first answer that the check found wrong, or ""
    long audited;                     // answers checked
    long exact;                       // of them, answers of the exact automaton
    const char *passed;               // the line that the automaton let pass last
    const char *found_line;           // the line the block skip stopped at, whole,
    size_t found_len;                 // and its first literal there
    size_t found_at;
    unsigned char word[256];          // the library's word characters
    meter skips;                      // pays when lines are skipped
    meter confirms;                   // pays when the automaton turns down a line with a literal
    meter rests;                      // pays when it rules out a part of a line
    meter memos;                      // pays when a match's groups are in the table
    meter starts_met;                 // pays when places the library would try are passed over
    re_registers regs;                // `nregs` entries
};

// What is left when memory runs out; one for each thread, which makes and
// uses its own.
static thread_local shortcuts none;

// Marks in `in` the bytes that the one-character pattern `text` matches,
// as the library finds them. Returns 0, or 1 when it cannot tell.
static int class_members(const char *text, size_t len, unsigned char *in)
{
    char *pat = (char *)malloc(len + 1);
    if (!pat)
        return 1;
    memcpy(pat, text, len);
    pat[len] = '\0';
    re_pattern_buffer b;
    memset(&b, 0, sizeof b);
    int failed = re_compile_pattern(pat, len, &b) != 0;
    for (int c = 0; c < 256 && !failed; c++) {
        char byte = (char)c;
        regoff_t r = re_search(&b, &byte, 1, 0, 0, 0);
        failed = r == REGEX_FAILED;
        in[c] = r == 0;
    }
    regfree(&b);
    free(pat);
    return failed;
}

// What the library makes of single bytes for this pattern: which bytes
// each class of it matches, and which are word characters.
struct byte_sorts {
    int known;                           // 0 when the library could not be asked
    unsigned char word[256];
    unsigned char member[CLASS_MAX][256];
};

static void ask_classes(const pattern_facts *facts, byte_sorts *b)
{
    b->known = facts->classes != TOO_MANY_CLASSES && !class_members("\\w", 2, b->word);
    for (int i = 0; b->known && i < facts->classes; i++)
        b->known = !class_members(facts->cls[i].text, facts->cls[i].len, b->member[i]);
}

// Fills `side` and `canon`. The library looks at a byte beside a match
// only to see whether it is a word character or a newline. Inside a match
// it asks of each byte which parts of the pattern match it, and whether it
// is a word character: bytes alike in all of that are alike to it, unless
// the pattern names one of them (a back-reference compares bytes, so such
// patterns never get here). When a class cannot be told, each byte stays
// itself.
static void sort_bytes(shortcuts *f, const pattern_facts *facts, const byte_sorts *b)
{
    unsigned long long sig[256];
    for (int c = 0; c < 256; c++) {
        f->canon[c] = (unsigned char)c;
        f->side[c] = c == '\n' ? 'n' : !b->known ? (unsigned char)c : b->word[c] ? 'w' : 'o';
        sig[c] = (unsigned long long)b->word[c] | (unsigned long long)(c == '\n') << 1;
    }
    if (!b->known || f->prog->buffer.translate)
        return;
    for (int i = 0; i < facts->classes; i++)
        for (int c = 0; c < 256; c++)
            sig[c] |= (unsigned long long)b->member[i][c] << (i + 2);
    for (int c = 0; c < 256; c++) {
        if (facts->literal_byte[c])
            continue;
        for (int d = 0; d < c; d++)
            if (!facts->literal_byte[d] && sig[d] == sig[c]) {
                f->canon[c] = (unsigned char)d;
                break;
            }
    }
}

// Compiles the shortcuts' own copy of the pattern, as my_regcomp compiled
// prog. Returns 0, or 1 when memory ran out.
static int compile_copy(shortcuts *f, const char *pattern, const char *tmpl)
{
    re_pattern_buffer *b = &f->buffer;
    b->fastmap = (char *)malloc(256);
    if (!b->fastmap)
        return 1;
    if (re_compile_pattern(pattern, strlen(pattern), b)) {
        regfree(b);
        return 1;
    }
    f->own = 1;
    // Fixed registers: the library fills these and asks for no more than
    // their number, so no search allocates them.
    b->regs_allocated = REGS_FIXED;
    // Lines hold no newline, and then neither does the text before a
    // search: the library's newline rules for ^ and $ can never apply.
    // Without them it knows that a pattern anchored at ^ matches only at
    // the start of the text, and gives up at once elsewhere.
    if (!strchr(tmpl, '\n'))
        b->newline_anchor = 0;
    return 0;
}

// Nonzero when template `tmpl` reads one of the first `groups` groups.
static int reads_groups(const char *tmpl, int groups)
{
    for (const char *p = tmpl; *p; p++) {
        if (p[0] != '\\')
            continue;
        if (p[1] >= '1' && p[1] <= '9' && p[1] - '0' <= groups)
            return 1;
        if (p[1] == '\\' || (p[1] >= '0' && p[1] <= '9'))
            p++;
    }
    return 0;
}

// Where an assertion opens the pattern, a match may begin only after a
// word character or only after another byte: then the places are sought
// as pairs of bytes (scan.h), when each set is a few ranges.
static void prepare_pairs(shortcuts *f)
{
    const unsigned char *const *b = f->begins;
    int after_word = 0, after_other = 0;
    for (int c = 0; c < 256; c++) {
        after_word |= b[SIDE_WORD][c];
        after_other |= b[SIDE_OTHER][c] | b[SIDE_NEWLINE][c];
    }
    if (after_word == after_other || memcmp(b[SIDE_OTHER], b[SIDE_NEWLINE], 256))
        return;
    unsigned char word[256];
    for (int c = 0; c < 256; c++)
        word[c] = f->span_side[c] == SIDE_WORD;
    byte_scan_make(&f->pairs.next, after_word ? b[SIDE_WORD] : b[SIDE_OTHER]);
    byte_scan_make(&f->pairs.before, word);
    f->pairs.outside = !after_word;
    f->pairs_known = f->pairs.next.ranges && f->pairs.before.ranges;
}

// A pattern that is one run of a class, as [[:digit:]]{3,}, matches the
// first run of the class that is long enough, as long as it may be: no
// automaton is needed to find it.
static void prepare_run(shortcuts *f, const pattern_facts *facts, const byte_sorts *sorts)
{
    if (!f->scan_first || f->asserts || facts->items != 1 || facts->item[0].group)
        return;
    echo_test run;
    if (echo_class_run(facts, sorts->member, facts->item[0].tree, &run))
        return;
    for (int c = 0; c < 256; c++)
        if (!run.member[c] != !f->first_bytes.in[c])
            return;   // the automaton's first bytes are the class, or something is amiss
    f->run_least = run.least;
    f->run_most = run.most;
}

// Makes the automata. The line automata take assertions to hold, all but
// one that opens the pattern, which covers the places where the library
// does not keep to them (after back-references, in repetitions and
// alternatives; see linedfa). The exact one is made only for patterns that
// it finds the library's match for (spandfa.h), and needs the copy.
static void make_automata(shortcuts *f, const pattern_facts *facts, const byte_sorts *sorts)
{
    if (!sorts->known || f->prog->buffer.translate)
        return;
    f->graph = graph_make(facts, sorts->member, 0);
    if (!f->graph)
        return;
    memcpy(f->word, sorts->word, sizeof f->word);
    f->dfa = line_dfa_make(f->graph, facts->opening, sorts->word, 0);
    f->starts = line_dfa_make(f->graph, facts->opening, sorts->word, 1);
    if (f->plain || !span_dfa_exact(facts, f->graph))
        return;
    f->span = span_dfa_make(f->graph, sorts->word, f->buffer.newline_anchor, 0);
    if (!f->span)
        return;
    const unsigned char *first = span_dfa_first_bytes(f->span);
    f->scan_first = first != 0;
    if (first)
        byte_scan_make(&f->first_bytes, first);
    for (int b = 0; b < 4; b++)
        f->begins[b] = span_dfa_begins(f->span, b);
    for (int c = 0; c < 256; c++)
        f->span_side[c] = (unsigned char)span_dfa_side(f->span, (unsigned char)c);
    if (first)
        prepare_pairs(f);
    f->line_start_only = span_dfa_line_start_only(f->span);
    f->back_graph = graph_make(facts, sorts->member, 1);
    prepare_run(f, facts, sorts);
}

// Prepares what the exact automaton's matches need to be put into the
// line without the library: where their groups lie, and the template.
static void prepare_walk(shortcuts *f, const pattern_facts *facts, const byte_sorts *sorts,
                         const char *tmpl)
{
    if (!f->span)
        return;
    f->walks = !template_make(&f->tmpl, tmpl);
    for (int i = 0; i < NSUBEXP; i++)
        f->walk_start[i] = f->walk_end[i] = -1;
    for (int g = 1; g < NSUBEXP && g < f->nregs; g++)
        f->reads[g] = f->walks ? f->tmpl.reads[g] : 1;
    if (f->groups_read)
        f->layout = layout_make(facts, sorts->member, f->reads);
    if (f->layout) {
        free(f->memo);   // no group is asked of the library
        f->memo = 0;
    }
    // Where the places a match may begin are found by their first bytes
    // (no literal leads, no anchor), many of them may begin none: a line
    // can then be read backwards once to know them all.
    f->may_mark = f->scan_first && !f->lead && !f->line_start_only && f->back_graph && !f->run_least;
}

// Makes the automata of the one pass, the first time it is needed.
// Returns 0, or 1 when they cannot be had.
static int make_one_pass(shortcuts *f)
{
    if (!f->left && f->back_graph && !f->one_pass_failed) {
        f->back = span_dfa_make(f->back_graph, f->word, f->buffer.newline_anchor, 0);
        f->left = f->back ? left_dfa_make(f->graph, f->span_side) : 0;
        f->one_pass_failed = !f->left;
    }
    return !f->left;
}

shortcuts *shortcuts_make(regexp *prog, const char *pattern, const char *tmpl)
{
    none.prog = prog;
    none.plain = 1;
    shortcuts *f = (shortcuts *)calloc(1, sizeof *f);
    if (!f)
        return &none;
    f->prog = prog;
    f->nregs = (int)prog->buffer.re_nsub + 1;
    f->regs.start = (regoff_t *)calloc((size_t)f->nregs, sizeof *f->regs.start);
    f->regs.end = (regoff_t *)calloc((size_t)f->nregs, sizeof *f->regs.end);
    if (!f->regs.start || !f->regs.end) {
        shortcuts_free(f);
        return &none;
    }

    pattern_facts *facts = (pattern_facts *)malloc(sizeof *facts);
    byte_sorts *sorts = (byte_sorts *)malloc(sizeof *sorts);
    if (!facts || !sorts) {
        free(facts);
        free(sorts);
        shortcuts_free(f);
        return &none;
    }
    read_pattern(pattern, facts);
    ask_classes(facts, sorts);
    f->literals = facts->literals;
    f->lead = facts->literals_lead;
    literal_scan_make(&f->literal_finder, &f->literals);
    f->asserts = facts->assertions != EDGES_NONE;
    f->groups_read = reads_groups(tmpl, f->nregs - 1);
    // A back-reference compares bytes: no two differ the same way for it,
    // and the groups steer the match itself. Where the library's answer
    // may depend on where a search starts, every search is my_regexec's;
    // so too with a case-folding table, which the copy would not have.
    f->plain = !facts->understood || facts->backrefs || prog->buffer.translate;
    f->echoes = sorts->known && !prog->buffer.translate
                && !echo_make(facts, sorts->member, sorts->word, &f->echo);
    if (f->nregs > 1 && !f->plain) {
        f->memo = (memo_slot *)calloc(MEMO_SLOTS, sizeof *f->memo);
        sort_bytes(f, facts, sorts);
    }
    int failed = !f->plain && compile_copy(f, pattern, tmpl);
    if (!failed) {
        make_automata(f, facts, sorts);
        prepare_walk(f, facts, sorts, tmpl);
    }
    free(facts);
    free(sorts);
    if (failed) {
        shortcuts_free(f);
        return &none;
    }
    return f;
}

void shortcuts_free(shortcuts *f)
{
    if (f == &none)
        return;
    free(f->memo);
    layout_free(f->layout);
    template_free(&f->tmpl);
    line_dfa_free(f->dfa);
    line_dfa_free(f->starts);
    span_dfa_free(f->span);
    left_dfa_free(f->left);
    span_dfa_free(f->back);
    span_dfa_free(f->floating_back);
    free(f->marks);
    graph_free(f->back_graph);
    graph_free(f->graph);
    free(f->regs.start);
    free(f->regs.end);
    if (f->own)
        regfree(&f->buffer);
    if (f->audit) {
        regfree(&f->audit_buffer);
        free(f->audit_regs.start);
        free(f->audit_regs.end);
    }
    free(f);
}

// The first place in text[0..n) where one of the literals begins, or null.
static const char *find_literal(const shortcuts *f, const char *text, size_t n)
{
    return literal_scan_first(&f->literal_finder, text, n);
}

// The first place in string[0..len) where one of the literals begins, or
// null; the block skip's answer where it stopped at this line, which the
// line's search follows before the next skip.
static const char *known_literal(const shortcuts *f, const char *string, size_t len)
{
    if (string != f->found_line || len != f->found_len)
        return find_literal(f, string, len);
    return string + f->found_at;
}

// The start of the first line in text[0..n) that may hold a match: one
// that holds a literal, if there are literals, where a group's text may
// come again (echo.h), and that the automaton lets pass, if there is one. Null when there is none among the whole lines.
static const char *first_candidate(shortcuts *f, const char *text, size_t n, int at_end)
{
    if (!f->literals.count)
        return f->passed = line_dfa_first_line(f->dfa, text, n, at_end);
    // Where the echo rules lines out, it is sought in all the lines at once.
    int echo_first = f->echoes && f->echo.one_line;
    size_t at = 0;
    for (;;) {
        const char *hit;
        if (echo_first) {
            size_t p = echo_first_place(&f->echo, text + at, n - at, -1);
            hit = p == ECHO_NONE ? 0 : text + at + p;
        } else {
            hit = find_literal(f, text + at, n - at);
        }
        if (!hit)
            return 0;
        const char *nl = (const char *)memrchr(text + at, '\n', (size_t)(hit - text - at));
        const char *line = nl ? nl + 1 : text + at;
        int confirm = f->dfa && !resting(&f->confirms);
        if (!f->echoes && !confirm && line != text)
            return line;
        const char *end = (const char *)memchr(hit, '\n', (size_t)(text + n - hit));
        size_t len = end ? (size_t)(end + 1 - line) : (size_t)(text + n - line);
        if (!end && !at_end)
            return line;   // not whole yet: for the reader to finish
        size_t body = end ? len - 1 : len;
        const char *literal = hit;
        int passes;
        if (echo_first) {
            literal = find_literal(f, line, body);
            passes = literal != 0;
        } else {
            passes = !f->echoes || echo_first_start(&f->echo, line, body, -1) != ECHO_NONE;
        }
        if (passes && confirm) {
            passes = line_dfa_first_line(f->dfa, line, len, 1) != 0;
            count_try(&f->confirms, !passes, METER_ROUND / 16);
        }
        if (passes && line == text && end) {
            // The line's search comes next, of this very line.
            f->found_line = line;
            f->found_len = len - 1;
            f->found_at = (size_t)(literal - line);
        }
        if (passes)
            return f->passed = line;
        if (!end)
            return 0;
        at = (size_t)(end + 1 - text);
    }
}

size_t shortcuts_skip(shortcuts *f, const char *text, size_t n, int at_end)
{
    f->found_line = 0;
    if ((!f->literals.count && !f->dfa) || !n || resting(&f->skips))
        return 0;
    const char *line = first_candidate(f, text, n, at_end);
    size_t skip;
    if (line) {
        skip = (size_t)(line - text);
    } else if (at_end) {
        skip = n;
    } else {
        // Up to the line that is not complete yet.
        const char *nl = (const char *)memrchr(text, '\n', n);
        skip = nl ? (size_t)(nl + 1 - text) : 0;
    }
    count_try(&f->skips, skip != 0, METER_ROUND / 16);
    return skip;
}

// re_search over s[0..n) from `start` within `range`, with `nregs`
// registers: 1, or as many as my_regexec has.
static regoff_t search(shortcuts *f, const char *s, int n, int start, int range, int nregs)
{
    f->regs.num_regs = (unsigned)nregs;
    return re_search(&f->buffer, s, n, start, range, &f->regs);
}

// The key of a match: its own bytes, each as the least byte that the
// pattern cannot tell from it, and what the library sees on both sides
// (the end of the searched text counts as a side of its own). Returns the
// key's length, or 0 when the match is too long to keep.
static size_t memo_key(const shortcuts *f, const char *s, int n, regoff_t from, regoff_t to,
                       unsigned char *key, unsigned *hash)
{
    size_t len = (size_t)(to - from);
    if (len > MEMO_MATCH)
        return 0;
    key[0] = from > 0 ? f->side[(unsigned char)s[from - 1]] : 0;
    key[1] = to < n ? f->side[(unsigned char)s[to]] : 0;
    unsigned h = ((2166136261u ^ key[0]) * 16777619u ^ key[1]) * 16777619u;
    const unsigned char *p = (const unsigned char *)s + from;
    for (size_t i = 0; i < len; i++) {
        key[2 + i] = f->canon[p[i]];
        h = (h ^ key[2 + i]) * 16777619u;
    }
    *hash = h;
    return len + 2;
}

// Whether the slot holds the key.
static int memo_holds(const memo_slot *slot, const unsigned char *key, size_t len)
{
    if (slot->len != len)
        return 0;
    for (size_t i = 0; i < len; i++)
        if (slot->key[i] != key[i])
            return 0;
    return 1;
}

// Given the match that a search with one register found at s + from, fills
// the registers as a search with all of them would, from the table or by
// asking the library for that match alone. Returns 0 when that search
// does not accept the same match, or fails.
static int find_groups(shortcuts *f, const char *s, int n)
{
    regoff_t from = f->regs.start[0];
    regoff_t to = f->regs.end[0];
    unsigned char key[MEMO_KEY];
    unsigned hash;
    size_t len = memo_key(f, s, n, from, to, key, &hash);
    memo_slot *slot = len ? &f->memo[hash & (MEMO_SLOTS - 1)] : 0;
    int hit = slot && memo_holds(slot, key, len);
    count_try(&f->memos, hit, METER_ROUND / 4);
    int kept = f->nregs < NSUBEXP ? f->nregs : NSUBEXP;
    if (hit) {
        for (int i = 1; i < kept; i++) {
            f->regs.start[i] = slot->start[i] < 0 ? -1 : from + slot->start[i];
            f->regs.end[i] = slot->end[i] < 0 ? -1 : from + slot->end[i];
        }
        return 1;
    }
    // The leftmost match begins at `from`; asked from there alone, the
    // library finds it again, unless with all registers it rejects it.
    if (search(f, s, n, from, 0, f->nregs) != from || f->regs.end[0] != to)
        return 0;
    if (!slot)
        return 1;
    slot->len = (unsigned char)len;
    memcpy(slot->key, key, len);
    for (int i = 0; i < kept; i++) {
        int got = f->regs.start[i] >= 0;
        slot->start[i] = got ? f->regs.start[i] - from : -1;
        slot->end[i] = got ? f->regs.end[i] - from : -1;
    }
    return 1;
}

// What the byte before string[0] is to the automata.
static int before_of(const shortcuts *f, const char *string, int bol)
{
    if (bol)
        return BEFORE_LINE;
    unsigned char c = (unsigned char)string[-1];
    if (c == '\n')
        return f->plain || f->buffer.newline_anchor ? BEFORE_LINE : BEFORE_OTHER;
    return f->word[c] ? BEFORE_WORD : BEFORE_OTHER;
}

// Nonzero when the automaton rules out a match in string[0..len), which
// runs to the end of its line.
static int cannot_match(shortcuts *f, const char *string, int len, int bol)
{
    if (!f->dfa || (bol && string == f->passed) || resting(&f->rests))
        return 0;
    int ruled_out = !line_dfa_may_match(f->dfa, string, (size_t)len, before_of(f, string, bol));
    count_try(&f->rests, ruled_out, METER_ROUND / 8);
    return ruled_out;
}

// The first place in string[0..len], which runs to the end of its line,
// where a match may begin: 0 when that is not known, NO_START when there
// is none. Where the automaton stops looking early, the place it reached.
static size_t first_start(shortcuts *f, const char *string, size_t len, int before)
{
    if (!f->starts)
        return 0;
    int gave_up;
    int tried;
    size_t at = line_dfa_first_start(f->starts, string, len, before, 64 + 8 * len, &gave_up, &tried);
    count_try(&f->starts_met, tried >= 2, METER_ROUND / 4);
    return at;
}

// The first place in string[0..len), which runs to the end of its line,
// where a match may begin, for a search as my_regexec's: NO_START when it
// holds none of the literals that every match holds, no group's text
// comes again after its literal (echo.h), or the automaton rules a match
// out; else where the leading literal or the echo puts the first start,
// or 0.
static size_t plain_start(shortcuts *f, const char *string, int len, int bol)
{
    size_t from = 0;
    if (f->literals.count) {
        const char *hit = known_literal(f, string, (size_t)len);
        if (!hit)
            return NO_START;
        if (f->lead)
            from = (size_t)(hit - string);
    }
    if (f->echoes) {
        size_t echo = echo_first_start(&f->echo, string, (size_t)len, bol ? -1 : (unsigned char)string[-1]);
        if (echo == ECHO_NONE)
            return NO_START;
        if (echo > from)
            from = echo;
    }
    return cannot_match(f, string, len, bol) ? NO_START : from;
}

// Bytes looked at one by one for the next place a match may begin, before
// the vector scan takes over.
#define NEAR_BYTES 8

// Out of line: the loop of the other scans is the hot one.
__attribute__((noinline)) static size_t literal_start(const shortcuts *f, const char *string,
                                                      size_t len, size_t i)
{
    const char *hit = i ? find_literal(f, string + i, len - i) : known_literal(f, string, len);
    return hit ? (size_t)(hit - string) : NO_START;
}

// The first place i at or after `i` in string[0..len) where a match may
// begin, as far as its first byte and the one before tell, or NO_START.
static size_t next_start(const shortcuts *f, const char *string, size_t len, size_t i, int before)
{
    const unsigned char *p = (const unsigned char *)string;
    if (f->lead)
        return literal_start(f, string, len, i);
    if (!f->scan_first)
        return i;   // a match may be empty: every place, the end too
    for (;; i++) {
        if (i > 0 && f->pairs_known) {
            size_t near = len - i < NEAR_BYTES ? len : i + NEAR_BYTES;
            for (; i < near; i++)
                if (f->begins[f->span_side[p[i - 1]]][p[i]])
                    return i;
            i = pair_scan_first(&f->pairs, string, len, i);
            return i == len ? NO_START : i;
        }
        size_t near = len - i < NEAR_BYTES ? len : i + NEAR_BYTES;
        while (i < near && !f->first_bytes.in[p[i]])
            i++;
        if (i == near)
            i += byte_scan_first(&f->first_bytes, string + i, len - i);
        if (i == len)
            return NO_START;   // no match is empty, so none begins at the end
        if (f->begins[i == 0 ? before : f->span_side[p[i - 1]]][p[i]])
            return i;
    }
}

// Bytes that runs from single places may read in vain, beyond WASTE_RATIO
// for each byte passed, before the search goes on in one pass; runs that
// read WASTE_SHORT bytes or fewer are not counted.
#define WASTE_FREE 256
#define WASTE_RATIO 4
#define WASTE_SHORT 16

// The match in string[0..len) read in one pass from place i, which comes
// after a byte that is `side`; `before` is what lies before string[0].
// Returns as span_search does; 0 also when nothing is under way after
// *idle, where the search goes on (len when it has reached the end).
__attribute__((noinline)) static int one_pass_search(shortcuts *f, const char *string,
                                                     size_t len, size_t i, int side, int before,
                                                     size_t *idle, size_t *from, size_t *to)
{
    size_t end = left_dfa_end(f->left, string, len, i, side, idle);
    if (end == SPAN_FAILED)
        return -1;
    if (end == SPAN_NONE)
        return 0;
    int after = end == len ? (int)SIDE_EDGE : f->span_side[(unsigned char)string[end]];
    size_t start = span_dfa_back(f->back, string, end, after, before);
    if (start == SPAN_FAILED || start == SPAN_NONE)
        return -1;
    *from = start;
    *to = end;
    return 1;
}

// Whether place i of string begins a line: the start of the text searched,
// or after a newline where the library's newline rules count.
static int line_start(const shortcuts *f, const char *string, size_t i, int before)
{
    int side = i == 0 ? before : f->span_side[(unsigned char)string[i - 1]];
    return side == SIDE_EDGE || side == SIDE_NEWLINE;
}

// Whether the marks are those of line[at + 1..len].
static int marks_hold(const shortcuts *f, const char *line, size_t len, size_t at)
{
    return f->marked && f->marks_line == line && f->marks_len == len && f->marks_from == at;
}

// Lines longer than this are not marked: their searches take single places.
#define MARKS_MOST ((size_t)1 << 20)

// Whether the places where matches begin in line[at + 1..len] are marked,
// marking them now where they are not.
static int mark(shortcuts *f, const char *line, size_t len, size_t at)
{
    // A search of a walk's rest begins a line when the result so far is
    // empty: marks of another string stay as they are.
    if (f->marked)
        return marks_hold(f, line, len, at);
    if (!f->may_mark || f->marks_failed || len > MARKS_MOST)
        return 0;
    if (!f->floating_back) {
        f->floating_back = span_dfa_make(f->back_graph, f->word, f->buffer.newline_anchor, 1);
        f->marks_failed = !f->floating_back;
        if (f->marks_failed)
            return 0;
    }
    if (len + 1 > f->marks_cap) {
        size_t cap = len + 1 > 2 * f->marks_cap ? len + 1 : 2 * f->marks_cap;
        unsigned char *m = (unsigned char *)realloc(f->marks, cap);
        if (!m)
            return 0;
        f->marks = m;
        f->marks_cap = cap;
    }
    if (span_dfa_starts(f->floating_back, line, at, len, f->marks))
        return 0;
    f->marked = 1;
    f->marks_line = line;
    f->marks_len = len;
    f->marks_from = at;
    return 1;
}

// What the exact automaton finds in line[at..len), after a byte that is
// `before`, with the places after `at` where a match begins marked: at
// `at` itself, where the marks do not tell (the byte before it is the
// search's own), or else at the first marked place. Returns as
// span_search does, the match as offsets from `at`.
static int marked_search(shortcuts *f, const char *line, size_t len, size_t at, int before,
                         size_t *from, size_t *to)
{
    const unsigned char *p = (const unsigned char *)line;
    size_t read;
    if (at < len && f->begins[before][p[at]]) {
        size_t end = span_dfa_longest(f->span, line, len, at, before, &read);
        if (end == SPAN_FAILED)
            return -1;
        if (end != SPAN_NONE) {
            *from = 0;
            *to = end - at;
            return 1;
        }
    }
    if (at + 1 >= len)
        return 0;
    const unsigned char *hit = (const unsigned char *)memchr(f->marks + at + 1, 1, len - at - 1);
    if (!hit)
        return 0;
    size_t i = (size_t)(hit - f->marks);
    size_t end = span_dfa_longest(f->span, line, len, i, f->span_side[p[i - 1]], &read);
    if (end == SPAN_FAILED || end == SPAN_NONE)
        return -1;   // the marks and the automaton disagree: the library decides
    *from = i - at;
    *to = end - at;
    return 1;
}

// Marking a line reads each of its bytes, which pays where single places
// are tried in vain often: more than once in MARK_FAILS bytes in a round
// of MARK_ROUND lines without marks. While they are marked, one round in
// MARK_AGAIN goes without, to see whether it still pays.
#define MARK_ROUND 256
#define MARK_FAILS 8
#define MARK_AGAIN 16

// Counts a line's first search, of n bytes.
static void count_line(shortcuts *f, size_t n)
{
    f->round_bytes += n;
    if (++f->round_lines < MARK_ROUND)
        return;
    f->rounds++;
    if (!f->mark_first)
        f->mark_first = f->round_failed * MARK_FAILS > f->round_bytes;
    else if (f->rounds % MARK_AGAIN == 0)
        f->mark_first = 0;   // the next round measures again
    f->round_lines = 0;
    f->round_bytes = 0;
    f->round_failed = 0;
}

// The match of a pattern that is one run of a class in string[0..len):
// the first run at least run_least long, its first run_most bytes.
// Returns as span_search does.
static int run_search(shortcuts *f, const char *string, size_t len, size_t *from, size_t *to)
{
    size_t end;
    size_t i = run_scan_first(&f->first_bytes, string, len, 0, f->run_least, &end);
    if (i == len)
        return 0;
    *from = i;
    *to = end - i > f->run_most ? i + f->run_most : end;
    return 1;
}

// What the exact automaton finds in string[0..len), after a byte that is
// `before` (SIDE_EDGE: string begins the text): 1 with the match in *from
// and *to, 0 when there is none, -1 when the library must be asked.
// A match is sought from each place where one may begin in turn, which
// is cheap while those runs are short; where they read much in vain (a
// pattern like [a-z]*q over a long word), the rest is read in one pass
// (leftdfa.h), which reads each byte once.
static int span_search(shortcuts *f, const char *string, size_t len, int before, size_t *from,
                       size_t *to)
{
    // Checked, the run's searches take the automaton by turns.
    if (f->run_least && !(f->audit && (f->audited & 8)))
        return run_search(f, string, len, from, to);
    size_t wasted = 0;
    // Checked, every other search takes the one pass from the start.
    int one_pass = f->audit && (f->audited & 1) && !make_one_pass(f);
    for (size_t i = 0;; i++) {
        if (f->line_start_only && !line_start(f, string, i, before)) {
            // Only after a newline, should the library's rules count it.
            const char *nl = (const char *)memchr(string + i, '\n', len - i);
            if (!nl)
                return 0;
            i = (size_t)(nl - string);   // the loop steps past it
            continue;
        }
        i = next_start(f, string, len, i, before);
        if (i == NO_START)
            return 0;
        if (f->line_start_only && !line_start(f, string, i, before))
            continue;
        int side = i == 0 ? before : f->span_side[(unsigned char)string[i - 1]];
        if (one_pass) {
            size_t idle;
            int r = one_pass_search(f, string, len, i, side, before, &idle, from, to);
            if (r || idle == len)
                return r;
            i = idle - 1;   // the loop steps to it, where nothing is under way
            continue;
        }
        size_t read;
        size_t end = span_dfa_longest(f->span, string, len, i, side, &read);
        if (end == SPAN_FAILED)
            return -1;
        if (end != SPAN_NONE) {
            *from = i;
            *to = end;
            return 1;
        }
        f->round_failed++;
        if (read > WASTE_SHORT) {
            wasted += read;
            one_pass = wasted > WASTE_FREE + WASTE_RATIO * i && !make_one_pass(f);
        }
        if (i == len)
            return 0;
    }
}

// Fills the registers for the match the exact automaton found at s + from
// to s + to: from the table, or by asking the library for that match
// alone. Returns 0 when the library does not accept the same match.
static int span_groups(shortcuts *f, const char *s, int n, regoff_t from, regoff_t to)
{
    f->regs.start[0] = from;
    f->regs.end[0] = to;
    if (f->memo && !resting(&f->memos))
        return find_groups(f, s, n);
    return search(f, s, n, from, 0, f->nregs) == from && f->regs.end[0] == to;
}

// Fills the registers for the match at s + from to s + to from the
// layout: the groups that are parts of the top level, the others null.
static void placed_groups(shortcuts *f, const char *s, regoff_t from, regoff_t to)
{
    f->regs.start[0] = from;
    f->regs.end[0] = to;
    for (int i = 1; i < f->nregs; i++)
        f->regs.start[i] = f->regs.end[i] = -1;
    regoff_t start[NSUBEXP], end[NSUBEXP];
    layout_groups(f->layout, s, from, to, start, end);
    for (int i = 1; i < f->nregs && i < NSUBEXP; i++)
        if (f->reads[i]) {
            f->regs.start[i] = start[i];
            f->regs.end[i] = end[i];
        }
}

// Searches s[0..n) from k, where the string begins, as my_regexec does,
// with the exact automaton. Returns the library's result and fills the
// registers that are read; a search the automaton cannot answer is the
// library's.
static regoff_t exact_search(shortcuts *f, const char *s, int n, int k)
{
    size_t from, to;
    int before = k == 0 ? (int)SIDE_EDGE : f->span_side[(unsigned char)s[k - 1]];
    // Checked, the lines take marks and single places by turns.
    int marks_wanted = f->audit ? (f->audited & 4) != 0 : f->mark_first;
    int r;
    if (k == 0 && marks_wanted && mark(f, s, (size_t)n, 0))
        r = marked_search(f, s, (size_t)n, 0, SIDE_EDGE, &from, &to);
    else
        r = span_search(f, s + k, (size_t)(n - k), before, &from, &to);
    if (k == 0)
        count_line(f, (size_t)n);
    if (r == 0)
        return REGEX_NO_MATCH;
    // The library may move an empty match on where an assertion stands:
    // only it can tell where (spandfa.h).
    if (r > 0 && !(from == to && f->asserts)) {
        regoff_t a = k + (regoff_t)from;
        regoff_t b = k + (regoff_t)to;
        if (!f->groups_read) {
            f->regs.start[0] = a;
            f->regs.end[0] = b;
            return a;
        }
        // Checked, every other search asks the library for the groups.
        if (f->layout && !(f->audit && (f->audited & 2))) {
            placed_groups(f, s, a, b);
            return a;
        }
        if (span_groups(f, s, n, a, b))
            return a;
    }
    return search(f, s, n, k, n, f->nregs);
}

// Checks what the shortcuts answered for a search of s[0..n) from k (r,
// and the entries in startp and endp) against the library asked as
// my_regexec asks it; keeps the first difference in f->failure. A group
// that the template does not read may be left null.
static void audit(shortcuts *f, const char *s, int n, int k, regoff_t r,
                  char *const *startp, char *const *endp)
{
    f->audited++;
    f->exact += f->span != 0;
    if (f->failure[0])
        return;
    regoff_t want = re_search(&f->audit_buffer, s, n, k, n, &f->audit_regs);
    if (want == REGEX_FAILED)
        return;   // no answer to hold the shortcuts' to
    int entries = (int)f->audit_regs.num_regs < f->nregs ? (int)f->audit_regs.num_regs : f->nregs;
    if (entries > NSUBEXP)
        entries = NSUBEXP;
    if (!f->groups_read && entries > 1)
        entries = 1;
    int same = (want >= 0) == (r >= 0);
    for (int i = 0; same && want >= 0 && i < entries; i++) {
        int part = f->audit_regs.start[i] >= 0;
        const char *from = part ? s + f->audit_regs.start[i] : 0;
        const char *to = part ? s + f->audit_regs.end[i] : 0;
        int unread = i > 0 && !f->reads[i] && !startp[i] && !endp[i];
        same = unread || (startp[i] == from && endp[i] == to);
    }
    if (same)
        return;
    const char *got0 = startp[0];
    snprintf(f->failure, sizeof f->failure,
             "search of %d bytes from %d: the library found %ld..%ld, the shortcuts %ld..%ld",
             n, k, (long)(want >= 0 ? want : -1), (long)(want >= 0 ? f->audit_regs.end[0] : -1),
             (long)(got0 ? got0 - s : -1), (long)(got0 ? endp[0] - s : -1));
}

int shortcuts_audit(shortcuts *f, const char *pattern)
{
    if (f == &none || f->audit)
        return f == &none;
    re_pattern_buffer *b = &f->audit_buffer;
    memset(b, 0, sizeof *b);
    b->fastmap = (char *)malloc(256);
    if (!b->fastmap || re_compile_pattern(pattern, strlen(pattern), b)) {
        regfree(b);
        return 1;
    }
    f->audit = 1;
    return 0;
}

const char *shortcuts_audit_failure(const shortcuts *f)
{
    return f->failure;
}

long shortcuts_audit_count(const shortcuts *f, int exact)
{
    return exact ? f->exact : f->audited;
}

// The registers set_positions may read after a search that found `r`.
static int registers_set(const shortcuts *f, regoff_t r)
{
    if (r < 0)
        return 0;
    return f->span && !f->groups_read ? 1 : f->nregs;
}

// Points prog's entries at what the search of s that found r found. The
// entries after the first are left alone while they are known to be
// null: the exact automaton's answers have only the first.
static void record_positions(shortcuts *f, const char *s, regoff_t r)
{
    int count = registers_set(f, r);
    regexp *prog = f->prog;
    if (count == 1 && f->groups_null) {
        prog->startp[0] = (char *)s + f->regs.start[0];
        prog->endp[0] = (char *)s + f->regs.end[0];
        return;
    }
    set_positions(prog, s, &f->regs, count);
    f->groups_null = count <= 1;
}

int shortcuts_search(shortcuts *f, char *string, int len, int bol)
{
    regexp *prog = f->prog;
    f->marked = 0;   // of another search
    len = search_length(prog, string, len);
    int k = bol ? 0 : 1;
    const char *s = string - k;
    int n = len + k;
    if (f->plain) {
        // The library's answer is the search's from the first place a
        // match may begin: the places before it are tried in vain.
        size_t from = plain_start(f, string, len, bol);
        if (from == NO_START) {
            set_positions(prog, s, &f->regs, 0);
            return 0;
        }
        int found = search_from(prog, string, len, bol, (int)from);
        if (f->audit)
            audit(f, s, n, k, found > 0 ? 0 : found == 0 ? REGEX_NO_MATCH : REGEX_FAILED,
                  prog->startp, prog->endp);
        return found;
    }
    regoff_t r = REGEX_NO_MATCH;
    if (f->span) {
        r = exact_search(f, s, n, k);
    } else {
        // No match begins before `from`: the library need not try there.
        size_t from = 0;
        if (f->lead) {
            const char *hit = known_literal(f, string, (size_t)len);
            from = hit ? (size_t)(hit - string) : NO_START;
        } else if (f->starts && !resting(&f->starts_met)) {
            from = first_start(f, string, (size_t)len, before_of(f, string, bol));
        } else if (cannot_match(f, string, len, bol)) {
            from = NO_START;
        }
        if (from != NO_START) {
            // The same text and range as my_regexec gives the library; only
            // the first start may lie further on.
            int two_steps = f->memo && !resting(&f->memos);
            r = search(f, s, n, k + (int)from, n, two_steps ? 1 : f->nregs);
            if (r >= 0 && two_steps && !find_groups(f, s, n))
                r = search(f, s, n, k + (int)from, n, f->nregs);
        }
    }
    record_positions(f, s, r);
    if (f->audit)
        audit(f, s, n, k, r, prog->startp, prog->endp);
    return r >= 0 ? 1 : r == REGEX_FAILED ? REGEX_FAILED : 0;
}

// Checks the walk's answer r for the search of the rest string[0..len),
// which comes after the byte `last` (-1: it begins a line), its match in
// the walk's entries; asks the library as the plain loop would.
static void audit_walk(shortcuts *f, char *string, size_t len, int last, regoff_t r)
{
    int k = last < 0 ? 0 : 1;
    char *s = string - k;
    char saved = s[0];
    if (k)
        s[0] = (char)last;
    char *startp[NSUBEXP], *endp[NSUBEXP];
    for (int i = 0; i < NSUBEXP; i++) {
        int got = r >= 0 && f->walk_start[i] >= 0;
        startp[i] = got ? f->walk_line + f->walk_start[i] : 0;
        endp[i] = got ? f->walk_line + f->walk_end[i] : 0;
    }
    audit(f, s, (int)len + k, k, r, startp, endp);
    s[0] = saved;
}

// The search of the rest that the automaton leaves to the library: as
// the plain loop asks it, the byte before the rest written into the line
// for a while. Returns as the way's next does.
__attribute__((noinline)) static int walk_asks(shortcuts *f, size_t at, int last)
{
    char *string = f->walk_line + at;
    int k = last < 0 ? 0 : 1;
    char *s = string - k;
    int n = (int)(f->walk_len - at) + k;
    char saved = s[0];
    if (k)
        s[0] = (char)last;
    regoff_t r = exact_search(f, s, n, k);
    s[0] = saved;
    regoff_t base = (regoff_t)at - k;
    int entries = r < 0 ? 0 : f->groups_read ? f->nregs : 1;
    for (int i = 0; i < entries && i < NSUBEXP; i++) {
        int got = f->regs.start[i] >= 0 && (i == 0 || f->reads[i]);
        f->walk_start[i] = got ? base + f->regs.start[i] : -1;
        f->walk_end[i] = got ? base + f->regs.end[i] : -1;
    }
    return r >= 0 ? 1 : r == REGEX_FAILED ? REGEX_FAILED : 0;
}

// The walk's way to the matches after the first (subst_loop.h): the
// exact automaton runs on the rest of the line after the side of the
// byte before it; a match it finds whose groups are known from the
// layout, or not read, is taken as it is, and only what the automaton
// leaves to the library (see exact_search) goes there. Where a search of
// the rest comes after the same side, the automaton's answer is a fresh
// search's: its states depend on nothing else before the rest.
struct walk_way {
    shortcuts *f;

    int next(size_t at, int last, size_t *from, size_t *to)
    {
        char *string = f->walk_line + at;
        size_t len = f->walk_len - at;
        int before = last < 0 ? (int)SIDE_EDGE : f->span_side[last];
        size_t a, b;
        int r = marks_hold(f, f->walk_line, f->walk_len, 0)
                    ? marked_search(f, f->walk_line, f->walk_len, at, before, &a, &b)
                    : span_search(f, string, len, before, &a, &b);
        int direct = r == 0 || (r > 0 && !(a == b && f->asserts)
                                && (!f->groups_read || (f->layout && !(f->audit && (f->audited & 2)))));
        if (!direct) {
            r = walk_asks(f, at, last);
        } else if (r > 0) {
            f->walk_start[0] = (regoff_t)(at + a);
            f->walk_end[0] = (regoff_t)(at + b);
            if (f->groups_read)
                layout_groups(f->layout, f->walk_line, f->walk_start[0], f->walk_end[0],
                              f->walk_start, f->walk_end);
        }
        if (f->audit)
            audit_walk(f, string, len, last, r > 0 ? 0 : r == 0 ? REGEX_NO_MATCH : r);
        if (r <= 0)
            return r;
        *from = (size_t)f->walk_start[0];
        *to = (size_t)f->walk_end[0];
        return 1;
    }

    int expand(text_buf *out)
    {
        return template_expand(&f->tmpl, f->walk_line, f->walk_start, f->walk_end, out);
    }
};

int shortcuts_substitute(shortcuts *f, char *line, size_t len, text_buf *out)
{
    if (!f->walks)
        return WALK_NOT_TAKEN;
    f->walk_line = line;
    f->walk_len = len;
    // Marks that the line's first search made hold for the rest of it.
    f->marked = marks_hold(f, line, len, 0);
    // The groups the template does not read are left null, so that those
    // that no later match sets are never another match's. Those past the
    // pattern's stay null from the start.
    for (int i = 0; i < NSUBEXP && i < f->nregs; i++) {
        char *from = i == 0 || f->reads[i] ? f->prog->startp[i] : 0;
        f->walk_start[i] = from ? (regoff_t)(from - line) : -1;
        f->walk_end[i] = from ? (regoff_t)(f->prog->endp[i] - line) : -1;
    }
    walk_way w = { f };
    return replace_matches(&w, line, len, (size_t)f->walk_start[0], (size_t)f->walk_end[0], out);
}

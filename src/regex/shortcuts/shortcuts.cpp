// The host's shortcuts. The library still finds every match, its groups
// and their positions, asked as my_regexec asks it; what changes is how
// often it is asked and how much work each question costs:
// - lines without any literal that every match holds are not searched,
//   nor lines, or rests of lines, in which a small automaton that follows
//   a widened pattern finds no match (see linedfa); where every match
//   begins with a literal, or where the automaton can tell, the search
//   starts where a match may begin;
// - a pattern with groups is first searched for where its match lies,
//   which is cheap, and then asked for the groups of that match alone;
//   the answer depends on nothing but the match text and what lies beside
//   it, so it is kept in a small table and taken from there when a match
//   comes again that the pattern cannot tell from a kept one.
// Asking for fewer groups than my_regexec asks for is not done: with them
// the library may reject a match that it accepts without them.
// With back-references the library's answer depends on where a search
// starts; such patterns are searched exactly as my_regexec searches them,
// and the shortcuts only rule out lines and rests of lines in which no
// match can lie at all.
// The searches of the shortcuts use their own compiled copy of the
// pattern, so that the plain layer's record stays as my_regcomp made it.
#include <stdlib.h>
#include <string.h>

#include "shortcuts.h"
#include "linedfa.h"
#include "pattern_facts.h"

// The first bytes of a long skip that are looked at for each literal,
// when there are several: the window doubles while nothing is found, so
// that a rare literal is not sought far beyond a frequent one.
#define FIRST_WINDOW 256
#define LAST_WINDOW 65536

#define MEMO_SLOTS 1024               // a power of two
#define MEMO_MATCH 64                 // longer match texts are not kept
#define MEMO_KEY (MEMO_MATCH + 2)     // the sides, then the text

// Each shortcut costs something when it does not pay: it counts how often
// it paid in each round of tries, and rests for a while after a round in
// which it paid too seldom.
#define METER_ROUND 1024
#define METER_REST 16384

struct meter {
    unsigned tries, wins, rest;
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
    if (m->wins < need)
        m->rest = METER_REST;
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
    int rare[LITERAL_SET_MAX];        // the place in each literal of its rarest byte
    memo_slot *memo;                  // null: each search asks for the groups at once
    line_dfa *dfa;                    // null: every line may match
    line_dfa *starts;                 // null: a match may begin anywhere
    const char *passed;               // the line that the automaton let pass last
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

// How seldom a byte is seen in text, roughly: spaces and small letters
// most often (in the order of English), then digits, capitals,
// punctuation, the rest.
static int rarity(unsigned char c)
{
    static const char letters[] = " etaoinshrdlcumwfgypbvkjxqz";
    const char *at = c ? strchr(letters, c) : 0;
    if (at)
        return (int)(at - letters);
    if (c >= '0' && c <= '9')
        return 30;
    if (c >= 'A' && c <= 'Z')
        return 31;
    if (c && strchr(".,:;/-_=()[]\"'", c))
        return 32;
    return c < 0x80 && c >= 0x20 ? 33 : 34;
}

static int rarest_place(const literal *l)
{
    int at = 0;
    for (size_t i = 1; i < l->len; i++)
        if (rarity((unsigned char)l->text[i]) > rarity((unsigned char)l->text[at]))
            at = (int)i;
    return at;
}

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
    for (int i = 0; i < f->literals.count; i++)
        f->rare[i] = rarest_place(&f->literals.item[i]);
    // A back-reference compares bytes: no two differ the same way for it,
    // and the groups steer the match itself. Where the library's answer
    // may depend on where a search starts, every search is my_regexec's;
    // so too with a case-folding table, which the copy would not have.
    f->plain = !facts->understood || facts->backrefs || prog->buffer.translate;
    if (f->nregs > 1 && !f->plain) {
        f->memo = (memo_slot *)calloc(MEMO_SLOTS, sizeof *f->memo);
        sort_bytes(f, facts, sorts);
    }
    // The automata take assertions to hold, all but one that opens the
    // pattern, which covers the places where the library does not keep to
    // them (after back-references, in repetitions and alternatives; see
    // linedfa).
    if (sorts->known && !prog->buffer.translate) {
        f->dfa = line_dfa_make(facts, sorts->member, sorts->word, 0);
        f->starts = line_dfa_make(facts, sorts->member, sorts->word, 1);
        memcpy(f->word, sorts->word, sizeof f->word);
    }
    free(facts);
    free(sorts);
    if (!f->plain && compile_copy(f, pattern, tmpl)) {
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
    line_dfa_free(f->dfa);
    line_dfa_free(f->starts);
    free(f->regs.start);
    free(f->regs.end);
    if (f->own)
        regfree(&f->buffer);
    free(f);
}

// The first place in text[0..n) where literal l begins: found by its
// rarest byte, which the C library seeks fastest, and then compared.
static const char *find_one(const literal *l, int rare, const char *text, size_t n)
{
    if (n < l->len)
        return 0;
    const char *p = text + rare;
    const char *last = text + n - l->len + rare;   // the rare byte of the last place
    while (p <= last) {
        p = (const char *)memchr(p, l->text[rare], (size_t)(last - p) + 1);
        if (!p)
            return 0;
        if (memcmp(p - rare, l->text, l->len) == 0)
            return p - rare;
        p++;
    }
    return 0;
}

// The first place in text[0..n) where one of the literals begins, or null.
static const char *find_literal(const shortcuts *f, const char *text, size_t n)
{
    const literal_set *s = &f->literals;
    if (s->count == 1)
        return find_one(&s->item[0], f->rare[0], text, n);
    size_t window = FIRST_WINDOW;
    for (size_t at = 0; at < n; at += window, window *= window < LAST_WINDOW ? 2 : 1) {
        size_t span = n - at < window ? n - at : window;
        const char *first = 0;
        for (int i = 0; i < s->count; i++) {
            size_t len = s->item[i].len;
            // Only the literals that begin inside the window are found.
            size_t reach = n - at < span + len - 1 ? n - at : span + len - 1;
            const char *hit = find_one(&s->item[i], f->rare[i], text + at, reach);
            if (hit && (!first || hit < first))
                first = hit;
        }
        if (first)
            return first;
    }
    return 0;
}

// The start of the first line in text[0..n) that may hold a match: one
// that holds a literal, if there are literals, and that the automaton lets
// pass, if there is one. Null when there is none among the whole lines.
static const char *first_candidate(shortcuts *f, const char *text, size_t n, int at_end)
{
    if (!f->literals.count)
        return f->passed = line_dfa_first_line(f->dfa, text, n, at_end);
    size_t at = 0;
    for (;;) {
        const char *hit = find_literal(f, text + at, n - at);
        if (!hit)
            return 0;
        const char *nl = (const char *)memrchr(text + at, '\n', (size_t)(hit - text - at));
        const char *line = nl ? nl + 1 : text + at;
        if (!f->dfa || resting(&f->confirms))
            return line;
        const char *end = (const char *)memchr(hit, '\n', (size_t)(text + n - hit));
        size_t len = end ? (size_t)(end + 1 - line) : (size_t)(text + n - line);
        if (!end && !at_end)
            return line;   // not whole yet: for the reader to finish
        int passes = line_dfa_first_line(f->dfa, line, len, 1) != 0;
        count_try(&f->confirms, !passes, METER_ROUND / 16);
        if (passes)
            return f->passed = line;
        if (!end)
            return 0;
        at = (size_t)(end + 1 - text);
    }
}

size_t shortcuts_skip(shortcuts *f, const char *text, size_t n, int at_end)
{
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
                       unsigned char *key)
{
    size_t len = (size_t)(to - from);
    if (len > MEMO_MATCH)
        return 0;
    key[0] = from > 0 ? f->side[(unsigned char)s[from - 1]] : 0;
    key[1] = to < n ? f->side[(unsigned char)s[to]] : 0;
    for (size_t i = 0; i < len; i++)
        key[2 + i] = f->canon[(unsigned char)s[from + (regoff_t)i]];
    return len + 2;
}

static memo_slot *memo_find(shortcuts *f, const unsigned char *key, size_t len)
{
    unsigned h = 2166136261u;
    for (size_t i = 0; i < len; i++)
        h = (h ^ key[i]) * 16777619u;
    return &f->memo[h & (MEMO_SLOTS - 1)];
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
    size_t len = memo_key(f, s, n, from, to, key);
    memo_slot *slot = len ? memo_find(f, key, len) : 0;
    int hit = slot && slot->len == len && memcmp(slot->key, key, len) == 0;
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

// Nonzero when no match can lie in string[0..len), which runs to the end
// of its line: it holds none of the literals that every match holds, or
// the automaton rules a match out.
static int ruled_out(shortcuts *f, const char *string, int len, int bol)
{
    if (f->literals.count && !find_literal(f, string, (size_t)len))
        return 1;
    return cannot_match(f, string, len, bol);
}

int shortcuts_search(shortcuts *f, char *string, int len, int bol)
{
    regexp *prog = f->prog;
    len = search_length(prog, string, len);
    int k = bol ? 0 : 1;
    const char *s = string - k;
    int n = len + k;
    if (f->plain) {
        if (!ruled_out(f, string, len, bol))
            return my_regexec(prog, string, len, bol);
        set_positions(prog, s, &f->regs, 0);
        return 0;
    }

    // No match begins before `from`: the library need not try there.
    size_t from = 0;
    if (f->lead) {
        const char *hit = find_literal(f, string, (size_t)len);
        from = hit ? (size_t)(hit - string) : NO_START;
    } else if (f->starts && !resting(&f->starts_met)) {
        from = first_start(f, string, (size_t)len, before_of(f, string, bol));
    } else if (cannot_match(f, string, len, bol)) {
        from = NO_START;
    }
    regoff_t r = REGEX_NO_MATCH;
    if (from != NO_START) {
        // The same text and range as my_regexec gives the library; only
        // the first start may lie further on.
        int two_steps = f->memo && !resting(&f->memos);
        r = search(f, s, n, k + (int)from, n, two_steps ? 1 : f->nregs);
        if (r >= 0 && two_steps && !find_groups(f, s, n))
            r = search(f, s, n, k + (int)from, n, f->nregs);
    }
    set_positions(prog, s, &f->regs, r < 0 ? 0 : f->nregs);
    return r >= 0 ? 1 : r == REGEX_FAILED ? REGEX_FAILED : 0;
}

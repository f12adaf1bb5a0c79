// The host's shortcuts. The library still finds every match, its groups
// and their positions, asked as my_regexec asks it; what changes is how
// often it is asked and how much work each question costs:
// - lines without any literal that every match holds are not searched;
// - a pattern with groups is first searched for where its match lies,
//   which is cheap, and then asked for the groups of that match alone;
//   the answer depends on nothing but the match text and what lies beside
//   it, so it is kept in a small table and taken from there when a match
//   comes again that the pattern cannot tell from a kept one.
// Asking for fewer groups than my_regexec asks for is not done: with them
// the library may reject a match that it accepts without them.
#include <stdlib.h>
#include <string.h>

#include "fastpath.h"
#include "pattern_facts.h"

// The first bytes of a long skip that are looked at for each literal,
// when there are several: the window doubles while nothing is found, so
// that a rare literal is not sought far beyond a frequent one.
#define FIRST_WINDOW 256
#define LAST_WINDOW 65536

// Skipping pays only when lines are skipped: after this many calls of
// which nearly all stopped at their first line, it rests.
#define SKIP_ROUND 1024
#define SKIP_REST 16384

#define MEMO_SLOTS 1024               // a power of two
#define MEMO_MATCH 64                 // longer match texts are not kept
#define MEMO_KEY (MEMO_MATCH + 2)     // the sides, then the text
#define MEMO_ROUND 1024
#define MEMO_REST 65536

struct memo_slot {
    unsigned char len;                // key bytes; 0 for an empty slot
    unsigned char key[MEMO_KEY];
    regoff_t start[NSUBEXP];          // from the start of the match; -1 absent
    regoff_t end[NSUBEXP];
};

struct fastpath {
    regexp *prog;
    unsigned char canon[256];         // the least byte the pattern cannot tell from each byte
    unsigned char side[256];          // what the library sees of a byte beside a match
    int plain;                        // search as my_regexec does, nothing more
    int nregs;                        // registers my_regexec has filled: the groups and the match
    literal_set literals;
    unsigned skip_calls, skip_stuck, skip_rest;
    memo_slot *memo;                  // null: each search asks for the groups at once
    unsigned memo_tries, memo_hits, memo_rest;
    re_registers regs;                // `nregs` entries
};

static fastpath none;   // what is left when memory runs out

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
        failed = r == -2;
        in[c] = r == 0;
    }
    regfree(&b);
    free(pat);
    return failed;
}

// Fills `side` and `canon`. The library looks at a byte beside a match
// only to see whether it is a word character or a newline. Inside a match
// it asks of each byte which parts of the pattern match it, and whether it
// is a word character: bytes alike in all of that are alike to it, unless
// the pattern names one of them (a back-reference compares bytes, so such
// patterns never get here). When a class cannot be told, each byte stays
// itself.
static void sort_bytes(fastpath *f, const pattern_facts *facts)
{
    unsigned char word[256];
    unsigned long long sig[256];
    int known = !class_members("\\w", 2, word);
    for (int c = 0; c < 256; c++) {
        f->canon[c] = (unsigned char)c;
        f->side[c] = c == '\n' ? 'n' : known && word[c] ? 'w' : known ? 'o' : (unsigned char)c;
        sig[c] = (unsigned long long)word[c] | (unsigned long long)(c == '\n') << 1;
    }
    if (!known || facts->classes < 0 || f->prog->buffer.translate)
        return;
    for (int i = 0; i < facts->classes; i++) {
        unsigned char in[256];
        if (class_members(facts->cls[i].text, facts->cls[i].len, in))
            return;
        for (int c = 0; c < 256; c++)
            sig[c] |= (unsigned long long)in[c] << (i + 2);
    }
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

fastpath *fastpath_make(regexp *prog, const char *pattern, const char *tmpl)
{
    none.prog = prog;
    none.plain = 1;
    fastpath *f = (fastpath *)calloc(1, sizeof *f);
    if (!f)
        return &none;
    f->prog = prog;
    f->nregs = (int)prog->buffer.re_nsub + 1;
    f->regs.start = (regoff_t *)calloc((size_t)f->nregs, sizeof *f->regs.start);
    f->regs.end = (regoff_t *)calloc((size_t)f->nregs, sizeof *f->regs.end);
    if (!f->regs.start || !f->regs.end) {
        fastpath_free(f);
        return &none;
    }

    pattern_facts facts;
    read_pattern(pattern, &facts);
    f->literals = facts.literals;
    // A back-reference compares bytes: no two differ the same way for it,
    // and the groups steer the match itself. Such patterns are searched
    // the plain way.
    f->plain = !facts.understood || facts.backrefs;
    if (f->nregs > 1 && !f->plain) {
        f->memo = (memo_slot *)calloc(MEMO_SLOTS, sizeof *f->memo);
        sort_bytes(f, &facts);
    }

    // Lines hold no newline, and then neither does the text before a
    // search: the library's newline rules for ^ and $ can never apply.
    // Without them it knows that a pattern anchored at ^ matches only at
    // the start of the text, and gives up at once elsewhere.
    if (!strchr(tmpl, '\n'))
        prog->buffer.newline_anchor = 0;
    return f;
}

void fastpath_free(fastpath *f)
{
    if (f == &none)
        return;
    free(f->memo);
    free(f->regs.start);
    free(f->regs.end);
    free(f);
}

// The first place in text[0..n) where one of the literals begins, or null.
static const char *find_literal(const literal_set *s, const char *text, size_t n)
{
    if (s->count == 1)
        return (const char *)memmem(text, n, s->item[0].text, s->item[0].len);
    size_t window = FIRST_WINDOW;
    for (size_t at = 0; at < n; at += window, window *= window < LAST_WINDOW ? 2 : 1) {
        size_t span = n - at < window ? n - at : window;
        const char *first = 0;
        for (int i = 0; i < s->count; i++) {
            size_t len = s->item[i].len;
            // Only the literals that begin inside the window are found.
            size_t reach = n - at < span + len - 1 ? n - at : span + len - 1;
            const char *hit = (const char *)memmem(text + at, reach, s->item[i].text, len);
            if (hit && (!first || hit < first))
                first = hit;
        }
        if (first)
            return first;
    }
    return 0;
}

size_t fastpath_skip(fastpath *f, const char *text, size_t n, int at_end)
{
    if (!f->literals.count || !n)
        return 0;
    if (f->skip_rest) {
        f->skip_rest--;
        return 0;
    }
    const char *hit = find_literal(&f->literals, text, n);
    size_t skip;
    if (!hit && at_end) {
        skip = n;
    } else {
        // Back to the start of the line that holds the literal, or of the
        // line that is not complete yet.
        const char *stop = hit ? hit : text + n;
        const char *nl = (const char *)memrchr(text, '\n', (size_t)(stop - text));
        skip = nl ? (size_t)(nl + 1 - text) : 0;
    }
    if (!skip)
        f->skip_stuck++;
    if (++f->skip_calls == SKIP_ROUND) {
        if (f->skip_stuck > SKIP_ROUND - SKIP_ROUND / 16)
            f->skip_rest = SKIP_REST;
        f->skip_calls = 0;
        f->skip_stuck = 0;
    }
    return skip;
}

// re_search over s[0..n) from `start` within `range`, with `nregs`
// registers: 1, or as many as my_regexec has.
static regoff_t search(fastpath *f, const char *s, int n, int start, int range, int nregs)
{
    re_pattern_buffer *b = &f->prog->buffer;
    unsigned kept = b->regs_allocated;
    f->regs.num_regs = (unsigned)nregs;
    // Fixed registers: the library fills these and asks for no more than
    // their number, so no search allocates them.
    b->regs_allocated = REGS_FIXED;
    regoff_t r = re_search(b, s, n, start, range, &f->regs);
    b->regs_allocated = kept;
    if (r == -2)
        my_regerror("Memory exhausted");
    return r;
}

// The key of a match: its own bytes, each as the least byte that the
// pattern cannot tell from it, and what the library sees on both sides
// (the end of the searched text counts as a side of its own). Returns the
// key's length, or 0 when the match is too long to keep.
static size_t memo_key(const fastpath *f, const char *s, int n, regoff_t from, regoff_t to,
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

static memo_slot *memo_find(fastpath *f, const unsigned char *key, size_t len)
{
    unsigned h = 2166136261u;
    for (size_t i = 0; i < len; i++)
        h = (h ^ key[i]) * 16777619u;
    return &f->memo[h & (MEMO_SLOTS - 1)];
}

// Counts the table's hits; when few searches find their match in it, the
// groups are asked for in the first search for a while instead.
static void memo_count(fastpath *f, int hit)
{
    f->memo_hits += (unsigned)hit;
    if (++f->memo_tries < MEMO_ROUND)
        return;
    if (f->memo_hits < MEMO_ROUND / 4)
        f->memo_rest = MEMO_REST;
    f->memo_tries = 0;
    f->memo_hits = 0;
}

// Given the match that a search with one register found at s + from, fills
// the registers as a search with all of them would, from the table or by
// asking the library for that match alone. Returns 0 when that search
// does not accept the same match.
static int find_groups(fastpath *f, const char *s, int n)
{
    regoff_t from = f->regs.start[0];
    regoff_t to = f->regs.end[0];
    unsigned char key[MEMO_KEY];
    size_t len = memo_key(f, s, n, from, to, key);
    memo_slot *slot = len ? memo_find(f, key, len) : 0;
    int hit = slot && slot->len == len && memcmp(slot->key, key, len) == 0;
    memo_count(f, hit);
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

int fastpath_search(fastpath *f, char *string, int len, int bol)
{
    if (f->plain)
        return my_regexec(f->prog, string, len, bol);
    regexp *prog = f->prog;
    if (!string)
        my_regerror("NULL argument");
    if ((unsigned char)prog->program[0] != REGEXP_MAGIC)
        my_regerror("corrupted program");
    if (len == -1)
        len = (int)strlen(string);

    // The same text, start and range as my_regexec gives the library.
    int k = bol ? 0 : 1;
    const char *s = string - k;
    int n = len + k;
    int two_steps = f->memo && !f->memo_rest;
    if (f->memo_rest)
        f->memo_rest--;
    regoff_t r = search(f, s, n, k, n, two_steps ? 1 : f->nregs);
    if (r >= 0 && two_steps && !find_groups(f, s, n))
        r = search(f, s, n, k, n, f->nregs);
    memset(prog->startp, 0, sizeof prog->startp);
    memset(prog->endp, 0, sizeof prog->endp);
    if (r < 0)
        return 0;
    int kept = f->nregs < NSUBEXP ? f->nregs : NSUBEXP;
    for (int i = 0; i < kept; i++)
        if (f->regs.start[i] >= 0) {
            prog->startp[i] = (char *)s + f->regs.start[i];
            prog->endp[i] = (char *)s + f->regs.end[i];
        }
    return 1;
}

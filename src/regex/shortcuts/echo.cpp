#include <string.h>

#include "echo.h"

// Runs longer than this are not compared byte by byte: a line with one
// may match.
#define RUN_MOST 64

int echo_class_run(const pattern_facts *facts, const unsigned char (*members)[256], int n,
                   echo_test *out)
{
    if (n < 0)
        return 1;
    const tree_node *t = &facts->node[n];
    if (t->kind == TREE_PLUS) {
        out->least = 1;
        out->most = (size_t)-1;
    } else if (t->kind == TREE_REPEAT && t->value >= 1) {
        out->least = t->value;
        out->most = t->b == NO_MOST ? (size_t)-1 : (size_t)t->b;
    } else {
        return 1;
    }
    if (t->a < 0)
        return 1;
    const tree_node *c = &facts->node[t->a];
    if (c->kind == TREE_CHAR) {
        memset(out->member, 0, sizeof out->member);
        out->member[c->value] = 1;
    } else if (c->kind == TREE_CLASS && c->value < facts->classes) {
        memcpy(out->member, members[c->value], sizeof out->member);
    } else {
        return 1;
    }
    return out->least > out->most;
}

int echo_make(const pattern_facts *facts, const unsigned char (*members)[256],
              const unsigned char *word, echo_test *out)
{
    if (!facts->understood || facts->items == NO_ITEMS || facts->classes == TOO_MANY_CLASSES)
        return 1;
    for (int j = 0; j < facts->items; j++) {
        int g = facts->item[j].again;
        if (!g)
            continue;
        // The literal's bytes back to the group that j repeats.
        int i = j - 1;
        size_t n = 0;
        while (i >= 0 && facts->item[i].tree >= 0 && facts->node[facts->item[i].tree].kind == TREE_CHAR)
            i--, n++;
        if (i < 0 || facts->item[i].group != g || n == 0 || n > LITERAL_MAX)
            continue;
        if (echo_class_run(facts, members, facts->item[i].tree, out))
            continue;
        for (size_t k = 0; k < n; k++)
            out->lit[k] = (char)facts->node[facts->item[i + 1 + k].tree].value;
        out->lit_len = n;
        // The opening assertion stands right before the group when the
        // group is the first part that takes a byte.
        int first = 1;
        for (int k = 0; k < i; k++)
            first &= facts->item[k].tree >= 0 && facts->node[facts->item[k].tree].kind == TREE_ASSERT;
        out->opening = first && (facts->opening == ASSERT_BOUNDARY || facts->opening == ASSERT_WORD_START)
                           ? facts->opening : (int)NO_OPENING;
        memcpy(out->word, word, sizeof out->word);
        out->leads = first && !out->member[(unsigned char)out->lit[0]];
        byte_scan_make(&out->flank.side, out->member);
        out->flank.mid = (unsigned char)out->lit[0];
        out->flank.gap = n;
        out->one_line = !out->member['\n'] && !memchr(out->lit, '\n', n);
        return 0;
    }
    return 1;
}

// Whether the opening assertion holds at place s of t, after `before`.
static int opens(const echo_test *e, const unsigned char *t, size_t s, int before)
{
    if (e->opening == NO_OPENING)
        return 1;
    int prev = s ? e->word[t[s - 1]] : before >= 0 && e->word[before];
    int next = e->word[t[s]];
    return e->opening == ASSERT_BOUNDARY ? prev != next : !prev && next;
}

// Whether a run of l bytes of the class, least <= l <= most, ends at p
// and comes again at q.
static int echoed(const echo_test *e, const unsigned char *t, size_t p, size_t q, size_t len,
                  int before)
{
    // The run's last byte and the first of its echo are of the class.
    if (q == len || !e->member[t[q]] || !e->member[t[p - 1]])
        return 0;
    size_t run = 0;
    while (run < p && run <= RUN_MOST && e->member[t[p - run - 1]])
        run++;
    if (run > e->most)
        run = e->most;
    else if (run > RUN_MOST)
        return 1;
    for (size_t l = e->least; l <= run && q + l <= len; l++)
        if (t[p - l] == t[q] && opens(e, t, p - l, before) && !memcmp(t + p - l, t + q, l))
            return 1;
    return 0;
}

size_t echo_first_place(const echo_test *e, const char *text, size_t len, int before)
{
    const unsigned char *t = (const unsigned char *)text;
    size_t need = e->lit_len + e->least;
    for (size_t p = e->least; p + need <= len; p++) {
        p = flank_scan_first(&e->flank, text, len, p);
        if (p + need > len)
            return ECHO_NONE;
        size_t k = 1;
        while (k < e->lit_len && t[p + k] == (unsigned char)e->lit[k])
            k++;
        if (k == e->lit_len && echoed(e, t, p, p + k, len, before))
            return p;
    }
    return ECHO_NONE;
}

size_t echo_first_start(const echo_test *e, const char *text, size_t len, int before)
{
    size_t p = echo_first_place(e, text, len, before);
    if (p == ECHO_NONE || !e->leads)
        return p == ECHO_NONE ? ECHO_NONE : 0;
    const unsigned char *t = (const unsigned char *)text;
    while (p > 0 && e->member[t[p - 1]])
        p--;
    return p;
}

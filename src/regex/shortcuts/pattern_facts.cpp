// Reads a pattern the way the library does with the syntax word PATTERN_SYNTAX,
// keeping for each part either the exact texts it can match (while they are
// few and short) or literals that each of its texts must hold. Anything the
// reading is not sure of ends it without a result: only a sound answer is
// of use, since lines without the literals are never searched.
#include <string.h>

#include "pattern_facts.h"

// Group nesting deeper than this is not followed (each level takes stack).
#define NEST_MAX 32

struct pattern_scan {
    const char *p;
    int depth;
    int failed;
    pattern_facts *facts;
    int branches;      // alternatives read at the top
    int openings;      // assertions before the first character of the first one
    int opening;       // the last of them
    int asserts;       // assertions read anywhere
    int inner;         // an assertion read inside a group or between two atoms of the top
    int groups;        // groups opened so far
    int last_group;    // the number of the group read last
    int last_again;    // the group of the back-reference read last
    // For groups 1 to 9 that stand at the top, unrepeated, and are closed:
    // their tree, and the branch of the top they stand in.
    int group_known[10];
    int group_tree[10];
    int group_branch[10];
};

// What one part of the pattern can match.
struct lit_node {
    int exact;          // every text of the part is one of set
    literal_set set;    // otherwise: each text holds one of set; none known when empty
    int lead;           // and each text begins with one of set
    int tree;           // the part's node in the tree, NODE_EMPTY or NODE_GIVEN_UP
};

enum { PART_ATOM, PART_ASSERTION, PART_END };

static int set_add(literal_set *s, const char *text, size_t len)
{
    for (int i = 0; i < s->count; i++)
        if (s->item[i].len == len && memcmp(s->item[i].text, text, len) == 0)
            return 0;
    if (s->count == LITERAL_SET_MAX || len > LITERAL_MAX)
        return 1;
    s->item[s->count].len = len;
    memcpy(s->item[s->count].text, text, len);
    s->count++;
    return 0;
}

static void set_one(literal_set *s, const char *text, size_t len)
{
    s->count = 0;
    set_add(s, text, len);
}

// out = every text of a followed by every text of b; 1 when it does not fit.
static int set_product(const literal_set *a, const literal_set *b, literal_set *out)
{
    out->count = 0;
    for (int i = 0; i < a->count; i++)
        for (int j = 0; j < b->count; j++) {
            const literal *x = &a->item[i];
            const literal *y = &b->item[j];
            if (x->len + y->len > LITERAL_MAX)
                return 1;
            char both[LITERAL_MAX];
            memcpy(both, x->text, x->len);
            memcpy(both + x->len, y->text, y->len);
            if (set_add(out, both, x->len + y->len))
                return 1;
        }
    return 0;
}

static int set_union(literal_set *a, const literal_set *b)
{
    for (int i = 0; i < b->count; i++)
        if (set_add(a, b->item[i].text, b->item[i].len))
            return 1;
    return 0;
}

// How much a set narrows the lines searched: 0 when not at all (it is
// empty or holds the empty string); longer literals and fewer of them
// are better.
static int set_score(const literal_set *s)
{
    if (s->count == 0)
        return 0;
    size_t shortest = LITERAL_MAX;
    for (int i = 0; i < s->count; i++)
        if (s->item[i].len < shortest)
            shortest = s->item[i].len;
    if (shortest == 0)
        return 0;
    return (int)shortest * 16 - s->count;
}

static void keep_better(literal_set *best, const literal_set *s)
{
    if (set_score(s) > set_score(best))
        *best = *s;
}

static void unknown(lit_node *n)
{
    n->exact = 0;
    n->set.count = 0;
    n->lead = 0;
    n->tree = NODE_GIVEN_UP;
}

// Adds a tree node with parts a and b (NODE_EMPTY where it has none).
// Returns NODE_GIVEN_UP when the tree is full or a part was given up.
static int tree_add(pattern_scan *sc, int kind, int value, int a, int b)
{
    pattern_facts *f = sc->facts;
    if (f->nodes == TREE_MAX || a == NODE_GIVEN_UP || b == NODE_GIVEN_UP || value > 255)
        return NODE_GIVEN_UP;
    tree_node *t = &f->node[f->nodes];
    t->kind = (unsigned char)kind;
    t->value = (unsigned char)value;
    t->a = (short)a;
    t->b = (short)b;
    return f->nodes++;
}

// Joins two parts of the tree with `kind`.
static int tree_join(pattern_scan *sc, int kind, int a, int b)
{
    if (a == NODE_GIVEN_UP || b == NODE_GIVEN_UP)
        return NODE_GIVEN_UP;
    if (kind == TREE_CAT && a == NODE_EMPTY)
        return b;
    if (kind == TREE_CAT && b == NODE_EMPTY)
        return a;
    if (a == NODE_EMPTY)
        a = tree_add(sc, TREE_EMPTY, 0, NODE_EMPTY, NODE_EMPTY);
    if (b == NODE_EMPTY)
        b = tree_add(sc, TREE_EMPTY, 0, NODE_EMPTY, NODE_EMPTY);
    return tree_add(sc, kind, 0, a, b);
}

static void literal_char(pattern_scan *sc, lit_node *n, char c)
{
    sc->facts->literal_byte[(unsigned char)c] = 1;
    n->exact = 1;
    n->lead = 1;
    set_one(&n->set, &c, 1);
    n->tree = tree_add(sc, TREE_CHAR, (unsigned char)c, NODE_EMPTY, NODE_EMPTY);
}

// A part that matches one character of a set spelled `text`.
static void class_part(pattern_scan *sc, lit_node *n, const char *text, size_t len)
{
    pattern_facts *f = sc->facts;
    unknown(n);
    if (f->classes == TOO_MANY_CLASSES)
        return;
    for (int i = 0; i < f->classes; i++)
        if (f->cls[i].len == len && memcmp(f->cls[i].text, text, len) == 0) {
            n->tree = tree_add(sc, TREE_CLASS, i, NODE_EMPTY, NODE_EMPTY);
            return;
        }
    if (f->classes == CLASS_MAX) {
        f->classes = TOO_MANY_CLASSES;
        return;
    }
    f->cls[f->classes].text = text;
    f->cls[f->classes].len = len;
    n->tree = tree_add(sc, TREE_CLASS, f->classes, NODE_EMPTY, NODE_EMPTY);
    f->classes++;
}

static void parse_alt(pattern_scan *sc, lit_node *out);

// Steps over a bracket list; p is just past its '['. Returns null when the
// list does not end where the library would end it.
static const char *skip_bracket(const char *p)
{
    if (*p == '^')
        p++;
    if (*p == ']')
        p++;   // a leading ] is a member
    for (;;) {
        if (!*p)
            return 0;
        if (*p == ']')
            return p + 1;
        if (p[0] == '[' && (p[1] == '.' || p[1] == '=' || p[1] == ':')) {
            char delim = p[1];
            const char *q = p + 2;
            while (*q && !(q[0] == delim && q[1] == ']'))
                q++;
            if (!*q)
                return 0;
            p = q + 2;
            continue;
        }
        p++;
    }
}

// Reads an interval after its '{' and gives its bounds (high NO_MOST: none).
// Returns 0, or 1 when it is not one the library reads the same way.
static int read_interval(pattern_scan *sc, long *low, long *high)
{
    const char *p = sc->p;
    int digits = 0;
    *low = 0;
    *high = NO_MOST;
    while (*p >= '0' && *p <= '9' && *low < 100000) {
        *low = *low * 10 + (*p++ - '0');
        digits++;
    }
    if (*p == ',') {
        p++;
        if (*p >= '0' && *p <= '9')
            *high = 0;
        while (*p >= '0' && *p <= '9' && *high < 100000)
            *high = *high * 10 + (*p++ - '0');
    } else if (!digits) {
        return 1;
    } else {
        *high = *low;
    }
    if (*p != '}')
        return 1;
    sc->p = p + 1;
    return 0;
}

// Applies the repetition operators after an atom. A part that may be
// left out keeps nothing; one that must appear keeps its literals.
static void parse_repeats(pattern_scan *sc, lit_node *n)
{
    int repeated = 0;
    int required = 1;
    for (;;) {
        char c = *sc->p;
        int kind;
        if (c == '*' || c == '?') {
            required = 0;
            kind = c == '*' ? TREE_STAR : TREE_QUEST;
            sc->p++;
        } else if (c == '+') {
            kind = TREE_PLUS;
            sc->p++;
        } else if (c == '{') {
            sc->p++;
            long low, high;
            if (read_interval(sc, &low, &high)) {
                sc->failed = 1;
                return;
            }
            if (low == 0)
                required = 0;
            if (n->tree != NODE_EMPTY && low <= 255 && high <= 32767) {
                n->tree = tree_add(sc, TREE_REPEAT, (int)low, n->tree, (int)high);
            } else if (n->tree != NODE_EMPTY) {
                n->tree = tree_add(sc, low == 0 ? TREE_STAR : TREE_PLUS, 0, n->tree, NODE_EMPTY);
                sc->facts->widened = 1;
            }
            repeated = 1;
            continue;
        } else {
            break;
        }
        // A repeated empty part is empty: the tree keeps no loop without a character.
        if (n->tree != NODE_EMPTY)
            n->tree = tree_add(sc, kind, 0, n->tree, NODE_EMPTY);
        repeated = 1;
    }
    if (!repeated)
        return;
    n->exact = 0;
    if (!required) {
        n->set.count = 0;
        n->lead = 0;
    }
}

static int parse_escape(pattern_scan *sc, lit_node *n)
{
    char c = sc->p[1];
    if (!c) {
        sc->failed = 1;
        return PART_END;
    }
    sc->p += 2;
    const char *assertions = "`'<>bB";
    static const unsigned char kinds[] = { ASSERT_TEXT_START, ASSERT_TEXT_END,
                                           ASSERT_WORD_START, ASSERT_WORD_END,
                                           ASSERT_BOUNDARY, ASSERT_INSIDE };
    if (strchr(assertions, c)) {
        n->tree = tree_add(sc, TREE_ASSERT, kinds[strchr(assertions, c) - assertions], NODE_EMPTY,
                           NODE_EMPTY);
        return PART_ASSERTION;
    }
    if (c >= '1' && c <= '9') {
        sc->facts->backrefs = 1;
        sc->facts->widened = 1;
        unknown(n);
        // The same text again. When its group stands at the top, is not
        // repeated and lies in the same branch, the group took part in
        // every match that reaches here: the text is one of the group's.
        // Otherwise it is some string.
        int g = c - '0';
        sc->last_again = g;
        if (sc->group_known[g] && sc->group_branch[g] == sc->branches)
            n->tree = sc->group_tree[g];
        else
            n->tree = tree_add(sc, TREE_ANY, 0, NODE_EMPTY, NODE_EMPTY);
        return PART_ATOM;
    }
    if (strchr("wWsS", c)) {
        class_part(sc, n, sc->p - 2, 2);
        return PART_ATOM;
    }
    literal_char(sc, n, c);   // every other escaped character stands for itself
    return PART_ATOM;
}

static int parse_group(pattern_scan *sc, lit_node *n)
{
    if (sc->depth >= NEST_MAX) {
        sc->failed = 1;
        return PART_END;
    }
    sc->p++;
    sc->depth++;
    int number = ++sc->groups;
    parse_alt(sc, n);
    sc->depth--;
    if (sc->failed || *sc->p != ')') {
        sc->failed = 1;
        return PART_END;
    }
    sc->p++;
    sc->last_group = number;
    return PART_ATOM;
}

// Reads one atom or assertion, without its repetition operators.
static int parse_part(pattern_scan *sc, lit_node *n)
{
    char c = *sc->p;
    switch (c) {
    case '\0':
    case '|':
        return PART_END;
    case ')':
        if (sc->depth > 0)
            return PART_END;
        break;   // an unmatched ) is an ordinary character
    case '(':
        return parse_group(sc, n);
    case '[': {
        const char *end = skip_bracket(sc->p + 1);
        if (!end) {
            sc->failed = 1;
            return PART_END;
        }
        class_part(sc, n, sc->p, (size_t)(end - sc->p));
        sc->p = end;
        return PART_ATOM;
    }
    case '.':
        class_part(sc, n, sc->p, 1);
        sc->p++;
        return PART_ATOM;
    case '^':
    case '$':
        sc->p++;
        n->tree = tree_add(sc, TREE_ASSERT, c == '^' ? ASSERT_LINE_START : ASSERT_LINE_END,
                           NODE_EMPTY, NODE_EMPTY);
        return PART_ASSERTION;
    case '\\':
        return parse_escape(sc, n);
    case '*':
    case '+':
    case '?':
    case '{':
        // The library drops a repetition with nothing before it; rather
        // than follow that, give up.
        sc->failed = 1;
        return PART_END;
    default:
        break;
    }
    sc->p++;
    literal_char(sc, n, c);
    return PART_ATOM;
}

// Adds a part of the top level's first branch to the items.
static void add_item(pattern_facts *f, int tree, int group, int again)
{
    if (f->items == NO_ITEMS)
        return;
    if (f->items == ITEM_MAX || tree == NODE_GIVEN_UP || group > 255) {
        f->items = NO_ITEMS;
        return;
    }
    f->item[f->items].tree = (short)tree;
    f->item[f->items].group = (unsigned char)group;
    f->item[f->items].again = (unsigned char)again;
    f->items++;
}

// A run of parts side by side: exact neighbours are joined into longer
// literals, and the best literals of the run are kept. Those that stand
// at the start (behind assertions only) also begin every text, which is
// worth knowing: they are kept when they are no worse than the best.
static void parse_seq(pattern_scan *sc, lit_node *out)
{
    literal_set run;   // exact texts of the parts since the last break
    literal_set best;
    literal_set lead;  // what every text begins with
    int have_lead = 0;
    int started = 0;   // a part that takes characters was read
    int leading = 0;   // the run began at the start
    int exact = 1;
    int tree = NODE_EMPTY;
    int trailing = 0;  // assertions of the top level read since its last atom
    set_one(&run, "", 0);
    best.count = 0;
    for (;;) {
        lit_node part;
        int kind = parse_part(sc, &part);
        if (sc->failed)
            return;
        if (kind == PART_END)
            break;
        if (kind == PART_ASSERTION) {
            sc->asserts++;
            sc->inner |= sc->depth > 0;
            trailing += started;
        } else {
            sc->inner |= trailing > 0;
        }
        int group = 0;   // the group this part is, unrepeated
        int again = 0;   // the group it is a back-reference of, unrepeated
        if (kind == PART_ATOM) {
            group = sc->last_group;
            again = sc->last_again;
            sc->last_group = 0;
            sc->last_again = 0;
            if (*sc->p && strchr("*+?{", *sc->p))
                group = again = 0;   // repeated
            if (group && group <= 9 && sc->depth == 0) {
                sc->group_known[group] = 1;
                sc->group_tree[group] = part.tree;
                sc->group_branch[group] = sc->branches;
            }
            parse_repeats(sc, &part);
            if (sc->failed)
                return;
        }
        if (sc->depth == 0 && sc->branches == 0)
            add_item(sc->facts, part.tree, group, again);
        tree = tree_join(sc, TREE_CAT, tree, part.tree);
        if (kind == PART_ASSERTION && !started && sc->depth == 0 && sc->branches == 0) {
            sc->openings++;
            sc->opening = part.tree >= 0 ? (int)sc->facts->node[part.tree].value : (int)NO_OPENING;
        }
        int first = kind == PART_ATOM && !started;
        if (kind == PART_ATOM)
            started = 1;
        literal_set joined;
        if (kind == PART_ATOM && part.exact && !set_product(&run, &part.set, &joined)) {
            run = joined;
            leading |= first;
            continue;
        }
        exact = 0;
        keep_better(&best, &run);
        if (leading) {
            lead = run;
            have_lead = 1;
            leading = 0;
        }
        if (first && part.lead && !part.exact) {
            lead = part.set;
            have_lead = 1;
        }
        if (kind == PART_ATOM && part.exact) {
            run = part.set;   // too long or too many to join: start again here
            leading = first;
            continue;
        }
        set_one(&run, "", 0);
        if (kind == PART_ATOM)
            keep_better(&best, &part.set);
    }
    out->tree = tree;
    if (exact) {
        out->exact = 1;
        out->lead = 1;
        out->set = run;
        return;
    }
    keep_better(&best, &run);
    if (leading) {
        lead = run;
        have_lead = 1;
    }
    out->exact = 0;
    out->lead = have_lead && set_score(&lead) > 0 && set_score(&lead) >= set_score(&best);
    out->set = out->lead ? lead : best;
}

// Alternatives: exact when each is, and otherwise the union of what each
// must hold, which is of use only when every one holds something.
static void parse_alt(pattern_scan *sc, lit_node *out)
{
    parse_seq(sc, out);
    if (sc->depth == 0)
        sc->branches++;
    while (!sc->failed && *sc->p == '|') {
        sc->p++;
        lit_node next;
        parse_seq(sc, &next);
        if (sc->depth == 0)
            sc->branches++;
        if (sc->failed)
            return;
        out->tree = tree_join(sc, TREE_ALT, out->tree, next.tree);
        if (out->exact && next.exact && !set_union(&out->set, &next.set))
            continue;
        out->exact = 0;
        out->lead = out->lead && next.lead;
        if (set_score(&out->set) == 0 || set_score(&next.set) == 0
            || set_union(&out->set, &next.set)) {
            out->set.count = 0;
            out->lead = 0;
        }
    }
}

void read_pattern(const char *pattern, pattern_facts *out)
{
    memset(out, 0, sizeof *out);
    pattern_scan sc;
    memset(&sc, 0, sizeof sc);
    sc.p = pattern;
    sc.facts = out;
    sc.opening = NO_OPENING;
    lit_node all;
    parse_alt(&sc, &all);
    out->understood = !sc.failed && *sc.p == '\0';
    if (out->understood && set_score(&all.set) > 0) {
        out->literals = all.set;
        out->literals_lead = all.lead;
    }
    // One assertion alone before the first character, and no alternatives:
    // the library keeps to such an assertion (it decides where the match
    // may begin), as it does not always to others.
    out->opening = sc.branches == 1 && sc.openings == 1 ? sc.opening : NO_OPENING;
    if (sc.branches != 1 || !out->understood)
        out->items = NO_ITEMS;
    out->assertions = !sc.asserts                          ? EDGES_NONE
                      : sc.inner || sc.branches > 1 ? EDGES_INSIDE
                                                           : EDGES_ONLY;
    out->root = NODE_GIVEN_UP;
    if (out->understood && out->classes != TOO_MANY_CLASSES && all.tree != NODE_GIVEN_UP)
        out->root = all.tree == NODE_EMPTY ? tree_add(&sc, TREE_EMPTY, 0, NODE_EMPTY, NODE_EMPTY)
                                           : all.tree;
}

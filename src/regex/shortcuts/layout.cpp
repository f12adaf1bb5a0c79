// The split of a match into the parts of the top level (layout.h).
#include <stdlib.h>
#include <string.h>

#include "layout.h"

enum { VARIABLE = -1 };

// Widths beyond this are not worked out: such a part counts as variable.
#define WIDTH_MOST (1 << 20)

struct layout_part {
    int width;               // every text of the part has this many bytes, or VARIABLE
    int run;                 // a run of one class that the next part's first byte ends
    unsigned char in[256];   // with run: the class
};

// A group whose edges lie at fixed distances from the match's start or
// from its end.
struct placed_group {
    int group;
    int start_from_end, end_from_end;   // nonzero: counted back from the end
    regoff_t start, end;
};

struct group_layout {
    int parts;
    int ahead;               // parts [0, ahead) are placed from the start of the match
    int behind;              // parts [behind, parts) from its end
    layout_part part[ITEM_MAX];
    int part_of[10];         // the part that group g is; -1 else
    int runs;                // some part among the first `ahead` is a run
    int placed;              // without runs: the groups that are parts
    placed_group place[9];
};
// The width of every text of tree t, or VARIABLE.
static int width_of(const pattern_facts *f, int t)
{
    if (t == NODE_EMPTY)
        return 0;
    const tree_node *n = &f->node[t];
    switch (n->kind) {
    case TREE_EMPTY:
    case TREE_ASSERT:
        return 0;
    case TREE_CHAR:
    case TREE_CLASS:
        return 1;
    case TREE_CAT: {
        int a = width_of(f, n->a), b = width_of(f, n->b);
        return a == VARIABLE || b == VARIABLE || a + b > WIDTH_MOST ? VARIABLE : a + b;
    }
    case TREE_ALT: {
        int a = width_of(f, n->a);
        return a == width_of(f, n->b) ? a : VARIABLE;
    }
    case TREE_STAR:
    case TREE_PLUS:
    case TREE_QUEST:
        return width_of(f, n->a) == 0 ? 0 : VARIABLE;
    case TREE_REPEAT: {
        int a = width_of(f, n->a);
        if (a == 0)
            return 0;
        if (a == VARIABLE || n->b != n->value || (long)a * n->value > WIDTH_MOST)
            return VARIABLE;
        return a * n->value;
    }
    }
    return VARIABLE;   // any string
}

// The fewest bytes a text of tree t has.
static long least_of(const pattern_facts *f, int t)
{
    if (t == NODE_EMPTY)
        return 0;
    const tree_node *n = &f->node[t];
    switch (n->kind) {
    case TREE_CHAR:
    case TREE_CLASS:
        return 1;
    case TREE_CAT:
        return least_of(f, n->a) + least_of(f, n->b);
    case TREE_ALT: {
        long a = least_of(f, n->a), b = least_of(f, n->b);
        return a < b ? a : b;
    }
    case TREE_PLUS:
        return least_of(f, n->a);
    case TREE_REPEAT:
        return least_of(f, n->a) ? n->value : 0;
    }
    return 0;
}

// Marks in `first` every byte that a text of tree t may begin with (and
// perhaps more).
static void first_of(const pattern_facts *f, const unsigned char (*members)[256], int t,
                     unsigned char *first)
{
    if (t == NODE_EMPTY)
        return;
    const tree_node *n = &f->node[t];
    switch (n->kind) {
    case TREE_CHAR:
        first[n->value] = 1;
        return;
    case TREE_CLASS:
        for (int c = 0; c < 256; c++)
            first[c] |= members[n->value][c];
        return;
    case TREE_ANY:
        memset(first, 1, 256);
        return;
    case TREE_CAT:
        first_of(f, members, n->a, first);
        if (least_of(f, n->a) == 0)
            first_of(f, members, n->b, first);
        return;
    case TREE_ALT:
        first_of(f, members, n->a, first);
        first_of(f, members, n->b, first);
        return;
    case TREE_STAR:
    case TREE_PLUS:
    case TREE_QUEST:
    case TREE_REPEAT:
        first_of(f, members, n->a, first);
        return;
    }
}

// Whether tree t is one class (or byte) repeated: fills `in` with it.
static int one_class_run(const pattern_facts *f, const unsigned char (*members)[256], int t,
                         unsigned char *in)
{
    if (t == NODE_EMPTY)
        return 0;
    const tree_node *n = &f->node[t];
    if (n->kind != TREE_STAR && n->kind != TREE_PLUS && n->kind != TREE_QUEST
        && n->kind != TREE_REPEAT)
        return 0;
    const tree_node *c = &f->node[n->a];
    if (c->kind != TREE_CHAR && c->kind != TREE_CLASS)
        return 0;
    memset(in, 0, 256);
    first_of(f, members, n->a, in);
    return 1;
}

// Whether part i, a run of class `in`, ends where the next part that
// takes a byte begins: that part takes one in every text, never one of
// the class.
static int run_ends_at_next(const pattern_facts *f, const unsigned char (*members)[256], int i,
                            const unsigned char *in)
{
    for (int j = i + 1; j < f->items; j++) {
        int t = f->item[j].tree;
        if (width_of(f, t) == 0)
            continue;
        if (least_of(f, t) == 0)
            return 0;
        unsigned char first[256] = { 0 };
        first_of(f, members, t, first);
        for (int c = 0; c < 256; c++)
            if (first[c] && in[c])
                return 0;
        return 1;
    }
    return 0;
}

// Where boundary j (the start of part j, or the end of the match for the
// last) lies: at *off from the start, or back from the end when that is
// returned nonzero. REQUIRES: no runs.
static int boundary(const group_layout *l, int j, regoff_t *off)
{
    *off = 0;
    if (j <= l->ahead) {
        for (int i = 0; i < j; i++)
            *off += l->part[i].width;
        return 0;
    }
    for (int i = j; i < l->parts; i++)
        *off += l->part[i].width;
    return 1;
}

// Without runs, every edge of a group lies at a fixed distance from an end.
static void place_groups(group_layout *l)
{
    for (int i = 0; i < l->ahead; i++)
        l->runs |= l->part[i].run;
    if (l->runs)
        return;
    for (int g = 1; g <= 9; g++) {
        int i = l->part_of[g];
        if (i < 0)
            continue;
        placed_group *q = &l->place[l->placed++];
        q->group = g;
        q->start_from_end = boundary(l, i, &q->start);
        q->end_from_end = boundary(l, i + 1, &q->end);
    }
}

group_layout *layout_make(const pattern_facts *facts, const unsigned char (*members)[256],
                          const unsigned char *reads)
{
    if (facts->items == NO_ITEMS || facts->items == 0)
        return 0;
    group_layout *l = (group_layout *)calloc(1, sizeof *l);
    if (!l)
        return 0;
    l->parts = facts->items;
    for (int g = 0; g < 10; g++)
        l->part_of[g] = -1;
    for (int i = 0; i < l->parts; i++) {
        layout_part *p = &l->part[i];
        int t = facts->item[i].tree;
        p->width = width_of(facts, t);
        p->run = p->width == VARIABLE && one_class_run(facts, members, t, p->in)
                 && run_ends_at_next(facts, members, i, p->in);
        int g = facts->item[i].group;
        if (g >= 1 && g <= 9)
            l->part_of[g] = i;
    }
    while (l->ahead < l->parts
           && (l->part[l->ahead].width != VARIABLE || l->part[l->ahead].run))
        l->ahead++;
    l->behind = l->parts;
    while (l->behind > 0 && l->part[l->behind - 1].width != VARIABLE)
        l->behind--;
    int fixed = l->behind <= l->ahead + 1;
    for (int g = 1; g <= 9 && fixed; g++)
        fixed = !reads[g] || l->part_of[g] >= 0;
    if (!fixed) {
        free(l);
        return 0;
    }
    place_groups(l);
    return l;
}

void layout_free(group_layout *l)
{
    free(l);
}

void layout_groups(const group_layout *l, const char *text, regoff_t from, regoff_t to,
                   regoff_t *start, regoff_t *end)
{
    if (!l->runs) {
        for (int i = 0; i < l->placed; i++) {
            const placed_group *q = &l->place[i];
            start[q->group] = q->start_from_end ? to - q->start : from + q->start;
            end[q->group] = q->end_from_end ? to - q->end : from + q->end;
        }
        return;
    }
    const unsigned char *p = (const unsigned char *)text;
    regoff_t at[ITEM_MAX + 1];   // where part i begins; at[parts] the match's end
    at[0] = from;
    for (int i = 0; i < l->ahead && i < l->parts; i++) {
        const layout_part *q = &l->part[i];
        regoff_t k = at[i];
        if (q->width != VARIABLE) {
            k += q->width;
        } else {
            while (k < to && q->in[p[k]])
                k++;
        }
        at[i + 1] = k;
    }
    at[l->parts] = to;
    for (int i = l->parts - 1; i >= l->behind; i--)
        at[i] = at[i + 1] - l->part[i].width;
    for (int g = 1; g <= 9; g++) {
        int i = l->part_of[g];
        if (i < 0)
            continue;
        start[g] = at[i];
        end[g] = at[i + 1];
    }
}

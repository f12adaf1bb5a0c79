// What can be known of a pattern by reading it as the syntax word PATTERN_SYNTAX
// has the library read it: strings that every match must hold, and the
// parts that match one character each.
#ifndef TROVANE_PATTERN_FACTS_H
#define TROVANE_PATTERN_FACTS_H

#include <stddef.h>

#define LITERAL_MAX 32   // bytes of one literal
#define LITERAL_SET_MAX 8
#define CLASS_MAX 32     // character classes of one pattern that are told apart

struct literal {
    size_t len;
    char text[LITERAL_MAX];
};

struct literal_set {
    int count;
    literal item[LITERAL_SET_MAX];
};

#define TREE_MAX 512     // nodes of the tree below

// The tree of a pattern, widened where that is simpler: every text the
// pattern matches, this tree matches too (with the same surroundings), but
// not always the other way round. A back-reference becomes any string at
// all, and a large interval * or +.
enum {
    TREE_EMPTY,     // the empty string
    TREE_CHAR,      // the byte `value`
    TREE_CLASS,     // a character of cls[value]
    TREE_ANY,       // any string, of any bytes
    TREE_ASSERT,    // the assertion `value` (an ASSERT_ below)
    TREE_CAT,       // a, then b
    TREE_ALT,       // a or b
    TREE_STAR,      // a, any number of times
    TREE_PLUS,      // a, once or more
    TREE_QUEST,     // a or nothing
    TREE_REPEAT     // a, `value` times at least and b times at most (or NO_MOST)
};

// Node numbers that name no node: a part that matches only the empty
// string, which needs none, and a part whose tree was given up (then so
// is the whole tree).
enum { NODE_EMPTY = -1, NODE_GIVEN_UP = -2 };

// The b of a TREE_REPEAT without an upper bound.
enum { NO_MOST = -1 };

enum {
    ASSERT_LINE_START,   // ^: the start of the text, or after a newline
    ASSERT_LINE_END,     // $: the end of the text, or before a newline
    ASSERT_WORD_START,   // \<
    ASSERT_WORD_END,     // \>
    ASSERT_BOUNDARY,     // \b
    ASSERT_INSIDE,       // \B
    ASSERT_TEXT_START,   // \`: the start of the text only
    ASSERT_TEXT_END      // \': the end of the text only
};

struct tree_node {
    unsigned char kind;
    unsigned char value;
    short a, b;
};

// What the reading found of the assertions, for the exact automaton
// (spandfa.h), which keeps to them only where the library does.
enum {
    EDGES_NONE,      // the pattern holds no assertion
    EDGES_ONLY,      // only at the ends of the top level, which is one branch
    EDGES_INSIDE     // one stands elsewhere: inside a group, between atoms, in an alternative
};

// A part of the pattern that matches one character from a set: a bracket
// list, a dot, or an escape such as \w.
struct char_class {
    const char *text;
    size_t len;
};

enum { TOO_MANY_CLASSES = -1 };
enum { NO_OPENING = -1 };   // no opening assertion is known

// The parts of the top level, one after another, where it is one branch:
// each with its tree (NODE_EMPTY for one that matches only the empty
// string) and the number of the group it is, when it is a group that is
// not repeated (0 otherwise), or of the group whose back-reference it is,
// not repeated (`again`, 0 otherwise).
#define ITEM_MAX 16
enum { NO_ITEMS = -1 };
struct top_item {
    short tree;
    unsigned char group;
    unsigned char again;
};

// What the reading found.
struct pattern_facts {
    int understood;        // the whole pattern was read; the rest is void if not
    int backrefs;          // it holds a back-reference
    int widened;           // the tree matches more than the pattern (see above)
    int assertions;        // an EDGES_ value
    literal_set literals;  // every text it matches holds one; empty if none known
    int literals_lead;     // and begins with one
    unsigned char literal_byte[256];   // nonzero for each character written as itself
    int classes;           // entries of `cls`; TOO_MANY_CLASSES when there were more
    char_class cls[CLASS_MAX];
    int root;              // the tree's top node; NODE_GIVEN_UP when there is no tree
    int opening;           // the ASSERT_ that every match begins with, or NO_OPENING
    int items;             // entries of `item`; NO_ITEMS when the top level is not one
                           // branch of at most ITEM_MAX parts
    top_item item[ITEM_MAX];
    int nodes;
    tree_node node[TREE_MAX];
};

// Reads `pattern`. Nothing it reports is a guess: a part it is not sure of
// leaves `understood` clear, and literals are kept only when none of them
// is empty. REQUIRES: the pattern compiled with that syntax word.
void read_pattern(const char *pattern, pattern_facts *out);

#endif

// Where the groups of a match lie, worked out from the match alone for
// patterns whose top level fixes them: one branch of parts, each group the
// template reads one of those parts, unrepeated. Given the whole match,
// the parts split it in one way only when
// - every part but one has a fixed width (an assertion's is nought), and
//   the one left lies between what the widths fix from either end; or
// - a part is a run of one class (`[0-9]+`, `a{2,5}`) that the next part
//   that takes a byte cannot begin with: the run ends at the first byte
//   outside its class.
// Where the parts split it in one way only, the library reports that
// split: a group that stands at the top unrepeated takes part in every
// match, and its text is the part's.
#ifndef TROVANE_LAYOUT_H
#define TROVANE_LAYOUT_H

#include <stddef.h>
#include <sys/types.h>
#include <regex.h>

#include "pattern_facts.h"

struct group_layout;

// Builds the layout of `facts` when it fixes every group that `reads`
// marks (reads[g] nonzero for the groups 1 to 9 the template reads);
// members[i][c] is nonzero when class i matches byte c. Returns null when
// it does not, or memory ran out.
group_layout *layout_make(const pattern_facts *facts, const unsigned char (*members)[256],
                          const unsigned char *reads);

void layout_free(group_layout *l);

// Fills start[g] and end[g] for the groups 1 to 9 that are parts of the
// top level, the groups read among them (offsets in text, as the
// match's), for the match text[from..to); the other entries are left
// alone. REQUIRES: text[from..to) is
// a match that the library would report.
void layout_groups(const group_layout *l, const char *text, regoff_t from, regoff_t to,
                   regoff_t *start, regoff_t *end);

#endif

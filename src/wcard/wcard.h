// Wildcard expansion of the command-line arguments.
#ifndef TROVANE_WCARD_H
#define TROVANE_WCARD_H

// Replaces each argument that names files by wildcard with the names found,
// in the order of the directory search. Arguments that are empty or that
// the platform does not search stay as they are, and so does one that
// matches nothing or only directories and names beginning with a dot.
// Returns 0, also when there was nothing to do, or 1 when memory ran out:
// *argc and *argv are then unchanged.
int expand_wcard(int *argc, char ***argv);

// Appends `entry` to the vector of *count entries, growing it by blocks of
// 256. Returns 0, or 1 when it could not grow, after free_args.
int add_arg(char *entry, int *count, char ***vector);

// Releases the names that expansion built among entries 1 to count - 1.
void free_args(int count, char **vector);

#endif

// DOS: one stack, shared with the heap; the runtime's guard between them
// reports an overflow.
#include "platform.h"

int run_guarded(int argc, char **argv)
{
    return trovane_main(argc, argv);
}

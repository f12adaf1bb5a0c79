// Holds the stack words of each call in far_calls.h to the function's
// declaration, since its stub and gate copy that many: with -mregparm=3
// the first three arguments travel in registers, each other one in a
// word that the callee pops. No code; it fails the compile instead.
#include <regex.h>
#include <stdlib.h>

#include "dosrt.h"

namespace {

template <class R, class... A>
constexpr int stack_words(R (*)(A...))
{
    static_assert(((sizeof(A) <= 4 && !__is_class(A) && !__is_union(A)) && ...),
                  "a crossing call takes only arguments that fit a register");
    static_assert(!__is_class(R) && !__is_union(R), "a crossing call returns no record");
    return sizeof...(A) > 3 ? int(sizeof...(A)) - 3 : 0;
}

#define FAR_IN(name, words) \
    static_assert(stack_words(&name) == (words), #name ": stack words in far_calls.h");
#define FAR_OUT FAR_IN
#define FAR_SHARED(name)
#include "far_calls.h"

} // namespace

/* assert() of the 16-bit runtime: a failed assertion ends the process. */
#undef assert
#include "_dos_c.h"

_DOS_BEGIN
_DOS_NORETURN void abort(void);
_DOS_END

#ifdef NDEBUG
# define assert(e) ((void)0)
#else
# define assert(e) ((e) ? (void)0 : abort())
#endif

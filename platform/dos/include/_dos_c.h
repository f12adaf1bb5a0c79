/* Shared by the runtime's headers: C linkage for C++ callers. */
#ifndef _DOS_C_H
#define _DOS_C_H

#ifdef __cplusplus
# define _DOS_BEGIN extern "C" {
# define _DOS_END }
#else
# define _DOS_BEGIN
# define _DOS_END
#endif

#define _DOS_NORETURN __attribute__((__noreturn__))

#endif

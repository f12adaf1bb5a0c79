/* Configuration of gnulib's regex module when it is compiled outside
   gnulib's own configure, for the cross builds. Only what the module
   asks of a configuration header; nothing here belongs to one system.
   Headers that a C library lacks come from the build's own shim folder. */
#ifndef TROVANE_REGEX_CONFIG_H
#define TROVANE_REGEX_CONFIG_H

/* The GNU interface: re_syntax_options, re_compile_pattern, re_search. */
#ifndef _GNU_SOURCE
# define _GNU_SOURCE 1
#endif

/* One thread: no lock around the compiled pattern. */
#define GNULIB_REGEX_SINGLE_THREAD 1

/* ENABLE_NLS stays undefined: the compile messages are the library's own
   English texts, the same as glibc's. */

#include <stdbool.h>

/* gnulib's attribute.h spells FALLTHROUGH through this. */
#if defined __GNUC__ && 7 <= __GNUC__
# define _GL_ATTRIBUTE_FALLTHROUGH __attribute__ ((__fallthrough__))
#else
# define _GL_ATTRIBUTE_FALLTHROUGH ((void) 0)
#endif

#endif

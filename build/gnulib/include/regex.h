/* gnulib's <regex.h>, as the mended copy of the module in the build
   folder has it, with every name of the interface renamed as gnulib's own
   configure renames a replacement. The C library of the host has the same
   functions, unmended: under their names a call could reach them and
   nobody would notice, and a program's definitions would stand in for the
   C library's own. Included by the module and by every user of it. */
#ifndef TROVANE_GNULIB_REGEX_H
#define TROVANE_GNULIB_REGEX_H

#define re_syntax_options rpl_re_syntax_options
#define re_set_syntax rpl_re_set_syntax
#define re_compile_pattern rpl_re_compile_pattern
#define re_compile_fastmap rpl_re_compile_fastmap
#define re_search rpl_re_search
#define re_search_2 rpl_re_search_2
#define re_match rpl_re_match
#define re_match_2 rpl_re_match_2
#define re_set_registers rpl_re_set_registers
#define re_comp rpl_re_comp
#define re_exec rpl_re_exec
#define regcomp rpl_regcomp
#define regexec rpl_regexec
#define regerror rpl_regerror
#define regfree rpl_regfree

/* The next folder on the include path holds the copy's own header. */
#include_next <regex.h>

#endif

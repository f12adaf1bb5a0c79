/* The calls that cross between the two code segments of the DOS program.
   The regex library runs in a far code segment of its own (its objects,
   the check of its stack and a second copy of the runtime's pure
   functions make the "far part"); everything else runs in the near one. gcc -m16 code makes near
   calls only, and ld links a near call from one segment into the other
   without a word, since both start at offset 0. So every call that
   crosses goes through a stub on the caller's side that makes a far call
   to a gate on the callee's side (far_calls.S). Data lies in the one data
   segment, which both sides reach alike.

   A list for the includer to expand, which defines the three macros:
     FAR_IN(name, words)   a function of the library that the program calls
     FAR_OUT(name, words)  a function of the runtime that the library calls
     FAR_SHARED(name)      data, or a symbol of dos.ld, that both sides use
   `words` counts the 4-byte arguments that the caller pushes: those after
   the first three, which -mregparm=3 passes in EAX, EDX and ECX, and that
   the callee pops (-mrtd). far_calls_check.cpp holds each count to the
   function's declaration.

   The far part keeps no name but its gates and the shared data, so a call
   of the program into the library that is missing here finds no
   definition at the link. A symbol that the far part takes from the near
   side without its line here, a call or a function's address alike, fails
   the far part's build with its name (build/dos/far_part.cmake). */
FAR_IN(rpl_re_compile_pattern, 0)
FAR_IN(rpl_re_search, 3)
FAR_IN(rpl_regfree, 0)
FAR_OUT(malloc, 0)
FAR_OUT(calloc, 0)
FAR_OUT(realloc, 0)
FAR_OUT(free, 0)
FAR_OUT(abort, 0)
FAR_OUT(dos_fail, 0)
FAR_SHARED(errno)
FAR_SHARED(rpl_re_syntax_options)
FAR_SHARED(__stack_limit)

# Checks that no program of the host build takes a regex function from the
# C library, whose regex lacks our mend: none of them is left undefined in
# the program, and our copy's re_search is in it. Run with cmake -P; takes
# NM and PROGRAMS (separated by commas).
string(REPLACE "," ";" programs "${PROGRAMS}")
foreach(program ${programs})
  execute_process(COMMAND ${NM} -u ${program} RESULT_VARIABLE result OUTPUT_VARIABLE undefined)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${NM} -u ${program} failed")
  endif()
  string(REGEX MATCHALL "[ \n]U (re_[a-z_0-9]+|reg(comp|exec|error|free))(@[^\n]*)?\n" from_libc "${undefined}")
  if(from_libc)
    message(FATAL_ERROR "${program} calls the C library's regex: ${from_libc}")
  endif()
  execute_process(COMMAND ${NM} ${program} OUTPUT_VARIABLE defined)
  if(NOT defined MATCHES "[ \n]T rpl_re_search\n")
    message(FATAL_ERROR "${program} holds no rpl_re_search, the mended library's re_search")
  endif()
endforeach()

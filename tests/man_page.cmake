# Checks the man page: groff formats it without a warning on the terminal
# devices that man and the zip's text use, and lexgrog finds its NAME line,
# which whatis and apropos need. Run with cmake -P; takes GROFF, LEXGROG
# (may be empty) and PAGE.
foreach(device utf8 ascii)
  execute_process(COMMAND ${GROFF} -ww -man -T${device} -z ${PAGE}
    RESULT_VARIABLE result ERROR_VARIABLE errors)
  if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
    message(FATAL_ERROR "groff -T${device}: ${errors}")
  endif()
endforeach()
if(LEXGROG)
  execute_process(COMMAND ${LEXGROG} ${PAGE} RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE out)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "lexgrog: ${out}")
  endif()
endif()

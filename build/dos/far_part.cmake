# Makes the far part of a DOS program: the code that dos.ld places in the
# far code segment (every object named *.far.o), from the regex library,
# the far ends of the crossing calls, and what they take from a library
# of pure functions, linked into one relocatable object. Only the gates
# into it and the shared data of the crossing list keep global names, so
# that nothing of the near side links to anything else in it, nor clashes
# with the pure functions' near copies. Then every symbol it leaves
# undefined must be a gate of the near side or shared data: any other is a
# near call (or a function's address) across the segments, which ld would
# link without a word. On that the script fails, naming the symbol, and
# leaves no output.
#
#   cmake -DLD= -DOBJCOPY= -DNM= -DLIST=far_calls.h -DOUT=name.far.o
#         -DWHOLE="a.a;b.a" -DPULL=pure.a -P far_part.cmake
#
# WHOLE are archives linked whole, PULL archives whose members join only
# as the others need them.
cmake_minimum_required(VERSION 3.16)
foreach(var LD OBJCOPY NM LIST OUT WHOLE PULL)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "far_part.cmake: ${var} not given")
  endif()
endforeach()

# The names that the list gives to `kind` (FAR_IN, FAR_OUT, FAR_SHARED).
function(listed kind out)
  file(STRINGS ${LIST} lines REGEX "^${kind}\\(")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^${kind}\\(([A-Za-z0-9_]+).*" "\\1" name "${line}")
    list(APPEND names ${name})
  endforeach()
  set(${out} ${names} PARENT_SCOPE)
endfunction()

# Runs a tool; fails with what it wrote.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    list(GET ARGN 0 tool)
    message(FATAL_ERROR "far_part.cmake: ${tool} failed: ${err}${out}")
  endif()
endfunction()

listed(FAR_IN calls_in)
listed(FAR_OUT calls_out)
listed(FAR_SHARED shared)

set(joined ${OUT}.joined)
set(hidden ${OUT}.hidden)
file(REMOVE ${OUT})
run(${LD} -m elf_i386 -r -o ${joined} --whole-archive ${WHOLE} --no-whole-archive ${PULL})

set(keep ${shared})
foreach(name IN LISTS calls_in)
  list(APPEND keep __far_gate_${name})
endforeach()
list(TRANSFORM keep PREPEND "--keep-global-symbol=")
run(${OBJCOPY} ${keep} ${joined} ${hidden})

# __far_para, from dos.ld, names the far segment in its relocation entries.
set(allowed ${shared} __far_para)
foreach(name IN LISTS calls_out)
  list(APPEND allowed __near_gate_${name})
endforeach()
execute_process(COMMAND ${NM} -u ${hidden} RESULT_VARIABLE rc OUTPUT_VARIABLE undefined)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "far_part.cmake: ${NM} failed on ${hidden}")
endif()
string(REPLACE "\n" ";" undefined "${undefined}")
set(crossing "")
foreach(line IN LISTS undefined)
  if(line MATCHES "^ *U (.+)$")
    set(name ${CMAKE_MATCH_1})
    if(NOT name IN_LIST allowed)
      list(APPEND crossing ${name})
    endif()
  endif()
endforeach()
file(REMOVE ${joined})
if(crossing)
  file(REMOVE ${hidden})
  list(JOIN crossing ", " crossing)
  message(FATAL_ERROR "far_part.cmake: the far code segment takes from the near one what is "
          "neither a gate nor shared data in ${LIST}: ${crossing}")
endif()
file(RENAME ${hidden} ${OUT})

# Writes the source archive OUT: the files listed in FILES (paths in SRC)
# and those listed in GNULIB_FILES (paths in GNULIB_DIR, put in gnulib/lib)
# with the LGPL text LGPL as gnulib/doc/COPYING.LESSERv2, all in a top
# folder NAME. Run with cmake -P; STAGE is a scratch folder.
file(REMOVE_RECURSE ${STAGE})
set(top ${STAGE}/${NAME})

# Copies each file named in `list` from `from` to the same place in `to`.
function(stage_files list from to)
  file(STRINGS ${list} names)
  foreach(name IN LISTS names)
    get_filename_component(dir ${name} DIRECTORY)
    file(COPY ${from}/${name} DESTINATION ${to}/${dir})
  endforeach()
endfunction()

stage_files(${FILES} ${SRC} ${top})
stage_files(${GNULIB_FILES} ${GNULIB_DIR} ${top}/gnulib/lib)
file(COPY ${LGPL} DESTINATION ${top}/gnulib/doc)
get_filename_component(lgpl_name ${LGPL} NAME)
if(NOT lgpl_name STREQUAL "COPYING.LESSERv2")
  file(RENAME ${top}/gnulib/doc/${lgpl_name} ${top}/gnulib/doc/COPYING.LESSERv2)
endif()
# Paths inside the archive are relative to where it is written from.
execute_process(COMMAND ${CMAKE_COMMAND} -E tar czf ${OUT} ${NAME}
  WORKING_DIRECTORY ${STAGE} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "could not write ${OUT}")
endif()

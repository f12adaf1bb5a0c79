# Copies the files of gnulib's regex module into a folder of the build and
# applies our mend to the copy; the installed package is never changed.
# Run with cmake -P; takes FROM (gnulib's lib folder), FILES (the module's
# files, relative to FROM, separated by commas), PATCH (the mend; empty for
# none), PATCH_PROGRAM and TO (the folder that receives lib/, as in
# gnulib's tree). Stops the build when the mend does not apply as it is,
# which a newer gnulib may cause.
set(work ${TO}.new)
file(REMOVE_RECURSE ${work} ${TO})
string(REPLACE "," ";" files "${FILES}")
foreach(name ${files})
  get_filename_component(dir ${work}/lib/${name} DIRECTORY)
  file(COPY ${FROM}/${name} DESTINATION ${dir})
endforeach()

# No fuzz and no reversed hunks: a mend that no longer fits exactly, or
# that the module already has, is for a person to look at.
set(result 0)
if(PATCH)
  execute_process(
    COMMAND ${PATCH_PROGRAM} -p1 --forward --batch --fuzz=0 --no-backup-if-mismatch -i ${PATCH}
    WORKING_DIRECTORY ${work}
    OUTPUT_VARIABLE said ERROR_VARIABLE said RESULT_VARIABLE result)
endif()
if(NOT result EQUAL 0)
  file(REMOVE_RECURSE ${work})
  message(FATAL_ERROR "The mend ${PATCH} does not apply to gnulib's regex module in ${FROM} "
    "(a gnulib other than the one it was written for?); the build stops here.\n${said}")
endif()
# The copies keep their originals' times, which are older than the mend.
file(GLOB_RECURSE copies ${work}/*)
file(TOUCH ${copies})
file(RENAME ${work} ${TO})

# The GNU regex module of Debian's gnulib package, copied into the build
# folder, mended there (TROVANE_GNULIB_MEND) and compiled. Include this
# from a project whose C compiler is the target's; it defines
# trovane_gnulib_regex(TARGET SHIM_DIR [SHARED]), which adds a static
# library TARGET, or a shared one. SHIM_DIR holds the headers that the
# target's C library lacks (may be empty). Users of TARGET get the module's <regex.h>, under names of its
# own (include/regex.h), also where the C library has a regex of its own.
set(TROVANE_GNULIB_DIR /usr/share/gnulib/lib CACHE PATH "gnulib's lib folder")
# Empty builds the module as it is: for a module changed by its user that
# has the mend, or needs none (see THIRD-PARTY).
set(TROVANE_GNULIB_MEND ${CMAKE_CURRENT_LIST_DIR}/regex-context-lookup.patch CACHE FILEPATH
    "The patch applied to the copy of gnulib's regex module")
set(trovane_gnulib_config_dir ${CMAKE_CURRENT_LIST_DIR})

function(trovane_gnulib_regex target shim_dir)
  if(NOT EXISTS ${TROVANE_GNULIB_DIR}/regex.c)
    message(FATAL_ERROR "gnulib's regex module not found in ${TROVANE_GNULIB_DIR} (install the gnulib package)")
  endif()
  find_program(TROVANE_PATCH patch)
  if(TROVANE_GNULIB_MEND AND NOT TROVANE_PATCH)
    message(FATAL_ERROR "patch not found: it mends gnulib's regex module (install the patch package)")
  endif()
  set(lib ${TROVANE_GNULIB_DIR})
  set(mended ${CMAKE_CURRENT_BINARY_DIR}/${target}-mended)
  # regex.c includes the rest of the module; the dynarray files are used as they are.
  set(module regex.c regcomp.c regexec.c regex_internal.c regex_internal.h regex.h)
  set(copies ${module})
  list(TRANSFORM copies PREPEND ${mended}/lib/)
  set(originals ${module})
  list(TRANSFORM originals PREPEND ${lib}/)
  list(JOIN module "," module_arg)
  add_custom_command(OUTPUT ${copies}
    COMMAND ${CMAKE_COMMAND} -DFROM=${lib} -DFILES=${module_arg} -DPATCH=${TROVANE_GNULIB_MEND}
            -DPATCH_PROGRAM=${TROVANE_PATCH} -DTO=${mended}
            -P ${trovane_gnulib_config_dir}/mend.cmake
    DEPENDS ${originals} ${TROVANE_GNULIB_MEND} ${trovane_gnulib_config_dir}/mend.cmake
    COMMENT "Mending gnulib's regex module for ${target}"
    VERBATIM)
  set(type STATIC)
  if("SHARED" IN_LIST ARGN)
    set(type SHARED)
  endif()
  add_library(${target} ${type}
    ${mended}/lib/regex.c
    ${lib}/malloc/dynarray_at_failure.c
    ${lib}/malloc/dynarray_emplace_enlarge.c
    ${lib}/malloc/dynarray_finalize.c
    ${lib}/malloc/dynarray_resize.c
    ${lib}/malloc/dynarray_resize_clear.c)
  # Our config.h first; gnulib's own headers only after the system's, so
  # that none of them stands in for a header of the C library. The
  # module's <regex.h> comes before the C library's, through ours.
  target_include_directories(${target} PRIVATE ${trovane_gnulib_config_dir} ${shim_dir})
  target_include_directories(${target} PUBLIC ${trovane_gnulib_config_dir}/include ${mended}/lib)
  target_compile_options(${target} PUBLIC "SHELL:-idirafter ${lib}")
  target_compile_definitions(${target} PUBLIC _GNU_SOURCE)
endfunction()

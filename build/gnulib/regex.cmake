# The GNU regex module of Debian's gnulib package, compiled from its files
# at build time. Include this from a project whose C compiler is the
# target's; it defines trovane_gnulib_regex(TARGET SHIM_DIR), which adds a
# static library TARGET. SHIM_DIR holds the headers that the target's C
# library lacks (may be empty). Users of TARGET get <regex.h>.
set(TROVANE_GNULIB_DIR /usr/share/gnulib/lib CACHE PATH "gnulib's lib folder")
set(trovane_gnulib_config_dir ${CMAKE_CURRENT_LIST_DIR})

function(trovane_gnulib_regex target shim_dir)
  if(NOT EXISTS ${TROVANE_GNULIB_DIR}/regex.c)
    message(FATAL_ERROR "gnulib's regex module not found in ${TROVANE_GNULIB_DIR} (install the gnulib package)")
  endif()
  set(lib ${TROVANE_GNULIB_DIR})
  add_library(${target} STATIC
    ${lib}/regex.c
    ${lib}/malloc/dynarray_at_failure.c
    ${lib}/malloc/dynarray_emplace_enlarge.c
    ${lib}/malloc/dynarray_finalize.c
    ${lib}/malloc/dynarray_resize.c
    ${lib}/malloc/dynarray_resize_clear.c)
  # Our config.h first; gnulib's own headers only after the system's, so
  # that none of them stands in for a header of the C library.
  target_include_directories(${target} PRIVATE ${trovane_gnulib_config_dir} ${shim_dir})
  target_compile_options(${target} PUBLIC "SHELL:-idirafter ${lib}")
  target_compile_definitions(${target} PUBLIC _GNU_SOURCE)
endfunction()

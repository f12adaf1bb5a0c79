# Packages, made by cpack in the build folder:
#   cpack -G DEB   the Linux program, its man page and copyright notice
#   cpack -G ZIP   trovane.exe for Windows and DOS with its texts
# Each takes its own install components (cpack_config.cmake.in chooses);
# `cmake --install` installs only the program and the man page.
if(CMAKE_VERSION VERSION_LESS 3.18)
  message(STATUS "CMake ${CMAKE_VERSION}: the packages need 3.18 or later")
  return()
endif()

set(pkg_dir ${CMAKE_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${pkg_dir})
set(TROVANE_MAINTAINER "" CACHE STRING
    "Maintainer field of the Debian package, as Name <mail>; empty: found as dch finds one")

# Debian: the man page and the change log compressed as Debian's tools
# compress them (gzip -9n: no name, no time), and the licenses in
# Debian's copyright format: MIT for trovane's own code, the LGPL for the
# mended regex module that the program contains.
include(${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian_maintainer.cmake)
set(deb_maintainer "${TROVANE_MAINTAINER}")
if(NOT deb_maintainer)
  debian_maintainer(deb_maintainer)
endif()
debian_valid_contact("${deb_maintainer}" deb_maintainer_ok)
find_program(TROVANE_GZIP gzip)
if(NOT Python3_Interpreter_FOUND)
  find_package(Python3 COMPONENTS Interpreter)
endif()
set(deb_missing "")
if(NOT deb_maintainer_ok AND TROVANE_MAINTAINER)
  set(deb_missing "TROVANE_MAINTAINER is no Name <mail>: ${TROVANE_MAINTAINER}")
elseif(NOT deb_maintainer_ok)
  set(deb_missing "no maintainer with an address: give -DTROVANE_MAINTAINER='Name <mail>', or DEBFULLNAME and DEBEMAIL")
elseif(NOT TROVANE_GZIP)
  set(deb_missing "gzip not found")
elseif(NOT Python3_Interpreter_FOUND)
  set(deb_missing "Python 3 not found: it writes the change log")
endif()

set(deb_changelog_py ${CMAKE_CURRENT_SOURCE_DIR}/packaging/debian_changelog.py)
set(deb_epoch "")
if(NOT deb_missing)
  # Debian's tools date a package's files by its change log when
  # SOURCE_DATE_EPOCH is not set.
  execute_process(COMMAND ${Python3_EXECUTABLE} ${deb_changelog_py} --epoch
                          ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md ${PROJECT_VERSION}
                  OUTPUT_VARIABLE deb_epoch OUTPUT_STRIP_TRAILING_WHITESPACE
                  ERROR_VARIABLE errors RESULT_VARIABLE failed)
  if(failed)
    string(STRIP "${errors}" errors)
    set(deb_missing "${errors}")
  endif()
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md)

if(NOT deb_missing)
  add_custom_command(OUTPUT ${pkg_dir}/trovane.1.gz
    COMMAND ${CMAKE_COMMAND} -E copy ${TROVANE_MAN_PAGE} ${pkg_dir}/trovane.1
    COMMAND ${TROVANE_GZIP} -9nf ${pkg_dir}/trovane.1
    DEPENDS ${TROVANE_MAN_PAGE}
    COMMENT "Compressing the man page for the Debian package"
    VERBATIM)
  add_custom_command(OUTPUT ${pkg_dir}/changelog.gz
    COMMAND ${Python3_EXECUTABLE} ${deb_changelog_py} ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md
            ${PROJECT_VERSION} ${deb_maintainer} ${pkg_dir}/changelog
    COMMAND ${TROVANE_GZIP} -9nf ${pkg_dir}/changelog
    DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/CHANGELOG.md ${deb_changelog_py}
    COMMENT "Writing the change log of the Debian package"
    VERBATIM)
  add_custom_target(trovane_debian ALL DEPENDS ${pkg_dir}/trovane.1.gz ${pkg_dir}/changelog.gz)
  install(FILES ${pkg_dir}/trovane.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1
          COMPONENT debian EXCLUDE_FROM_ALL)
  # Stripped as dh_strip strips, of the compilers' notes too.
  install(CODE "if(CMAKE_INSTALL_DO_STRIP)
    execute_process(COMMAND \"${CMAKE_STRIP}\" --remove-section=.comment --remove-section=.note
      \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/trovane\")
  endif()" COMPONENT program)
  install(FILES ${pkg_dir}/copyright ${pkg_dir}/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/trovane
          COMPONENT debian EXCLUDE_FROM_ALL)
else()
  message(STATUS "Debian package: not made, ${deb_missing}")
endif()
file(READ ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE license)
string(REGEX REPLACE "^.*Copyright \\(c\\) ([^\n]*)\n\n" "" license_terms "${license}")
string(REGEX REPLACE "^.*Copyright \\(c\\) ([^\n]*)\n.*$" "\\1" license_holder "${license}")
string(REGEX REPLACE "\n\n" "\n.\n" license_terms "${license_terms}")
string(REGEX REPLACE "\n([^\n])" "\n \\1" license_terms " ${license_terms}")
get_filename_component(deb_mend_name "${TROVANE_GNULIB_MEND}" NAME)
file(WRITE ${pkg_dir}/copyright
"Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/
Upstream-Name: trovane

Files: *
Copyright: ${license_holder}
License: Expat
${license_terms}
Files: gnulib/lib/regex.c gnulib/lib/regcomp.c gnulib/lib/regexec.c
 gnulib/lib/regex_internal.c gnulib/lib/regex_internal.h gnulib/lib/regex.h
 gnulib/lib/malloc/dynarray*
Copyright: 2002-2023 Free Software Foundation, Inc.
License: LGPL-2.1+
Comment: The GNU regex module of gnulib and the dynarray module it needs,
 from Debian's gnulib package, linked statically into /usr/bin/trovane and
 modified by the trovane developers with the patches of
 build/gnulib/${deb_mend_name} in trovane's source (see THIRD-PARTY there,
 which also tells how to rebuild and relink the program with another
 regex module).

License: LGPL-2.1+
 This library is free software; you can redistribute it and/or modify it
 under the terms of the GNU Lesser General Public License as published by
 the Free Software Foundation; either version 2.1 of the License, or (at
 your option) any later version.
 .
 This library is distributed in the hope that it will be useful, but
 WITHOUT ANY WARRANTY; without even the implied warranty of
 MERCHANTABILITY or FITNESS FOR A PARTICULAR PURPOSE.  See the GNU Lesser
 General Public License for more details.
 .
 On Debian systems, the complete text of the GNU Lesser General Public
 License version 2.1 can be found in /usr/share/common-licenses/LGPL-2.1.
")

# Windows and DOS: the files that dist_files.cmake writes, once the joined
# program is built here.
set(dist_dir ${pkg_dir}/dist)
set(dist_files trovane.exe trovane.txt readme.txt license.txt thirdpty.txt lgpl21.txt changes.txt)
if(TROVANE_GNULIB_MEND)
  list(APPEND dist_files regexfix.dif)   # the change to the LGPL regex module
endif()
set(dist_lgpl ${TROVANE_GNULIB_DIR}/../doc/COPYING.LESSERv2)
if(NOT EXISTS ${dist_lgpl})
  set(dist_lgpl /usr/share/common-licenses/LGPL-2.1)
endif()
find_program(TROVANE_GROFF groff)
if(NOT TARGET trovane_joined)
  set(dist_missing "trovane.exe is not built here (scripts/setup.sh installs the cross toolchains)")
elseif(NOT TROVANE_GROFF)
  set(dist_missing "groff not found (apt-get install groff-base)")
elseif(NOT EXISTS ${dist_lgpl})
  set(dist_missing "no LGPL-2.1 text at ${dist_lgpl}")
else()
  set(dist_missing "")
  set(gnulib_version "")
  find_program(TROVANE_DPKG_QUERY dpkg-query)
  # The package's version tells what was built only when its files were.
  if(TROVANE_DPKG_QUERY AND TROVANE_GNULIB_DIR STREQUAL "/usr/share/gnulib/lib")
    execute_process(COMMAND ${TROVANE_DPKG_QUERY} -W -f=\${Version} gnulib
      OUTPUT_VARIABLE gnulib_version ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  endif()
  # The source of this build, beside the zip: as the LGPL asks of a
  # program that holds GNU regex linked statically, with the files of
  # gnulib that the Windows and DOS programs are compiled from.
  set(source_name trovane-${PROJECT_VERSION}-source)
  set(source_archive ${CMAKE_BINARY_DIR}/${source_name}.tar.gz)
  set(source_entries .ci bench build packaging platform scripts src tests)
  list(TRANSFORM source_entries APPEND /* OUTPUT_VARIABLE source_globs)
  file(GLOB_RECURSE source_files LIST_DIRECTORIES false CONFIGURE_DEPENDS
       RELATIVE ${CMAKE_CURRENT_SOURCE_DIR} ${source_globs})
  list(FILTER source_files EXCLUDE REGEX "(^|/)__pycache__/|\\.pyc$")
  list(APPEND source_files .gitignore CHANGELOG.md CMakeLists.txt LICENSE README.md
       THIRD-PARTY sources.cmake trovane.1)
  list(SORT source_files)
  set(gnulib_files attribute.h cdefs.h dynarray.h intprops-internal.h intprops.h
      libc-config.h regcomp.c regex.c regex.h regex_internal.c regex_internal.h regexec.c
      verify.h malloc/dynarray-skeleton.c malloc/dynarray.h malloc/dynarray_at_failure.c
      malloc/dynarray_emplace_enlarge.c malloc/dynarray_finalize.c malloc/dynarray_resize.c
      malloc/dynarray_resize_clear.c)
  set(source_list ${pkg_dir}/source-files.txt)
  string(REPLACE ";" "\n" source_lines "${source_files}")
  string(REPLACE ";" "\n" gnulib_lines "${gnulib_files}")
  file(WRITE ${source_list}.new "${source_lines}\n")
  file(WRITE ${pkg_dir}/gnulib-files.txt.new "${gnulib_lines}\n")
  configure_file(${source_list}.new ${source_list} COPYONLY)
  configure_file(${pkg_dir}/gnulib-files.txt.new ${pkg_dir}/gnulib-files.txt COPYONLY)
  list(TRANSFORM source_files PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/ OUTPUT_VARIABLE source_paths)
  list(TRANSFORM gnulib_files PREPEND ${TROVANE_GNULIB_DIR}/ OUTPUT_VARIABLE gnulib_paths)
  add_custom_command(OUTPUT ${source_archive}
    COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_CURRENT_SOURCE_DIR} -DFILES=${source_list}
            -DGNULIB_DIR=${TROVANE_GNULIB_DIR} -DGNULIB_FILES=${pkg_dir}/gnulib-files.txt
            -DLGPL=${dist_lgpl} -DNAME=${source_name} -DSTAGE=${pkg_dir}/source
            -DOUT=${source_archive}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/packaging/source_archive.cmake
    DEPENDS ${source_paths} ${gnulib_paths} ${source_list} ${pkg_dir}/gnulib-files.txt
            ${dist_lgpl}
    COMMENT "Writing the source archive ${source_name}.tar.gz"
    VERBATIM)
  add_custom_target(trovane_source ALL DEPENDS ${source_archive})

  list(TRANSFORM dist_files PREPEND ${dist_dir}/ OUTPUT_VARIABLE dist_paths)
  set(dist_sources README.md LICENSE THIRD-PARTY CHANGELOG.md packaging/readme.txt)
  list(TRANSFORM dist_sources PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  add_custom_command(OUTPUT ${dist_paths}
    COMMAND ${CMAKE_COMMAND} -DSRC=${CMAKE_CURRENT_SOURCE_DIR} -DEXE=${CMAKE_BINARY_DIR}/trovane.exe
            -DMAN_PAGE=${TROVANE_MAN_PAGE} -DGROFF=${TROVANE_GROFF} -DLGPL=${dist_lgpl}
            -DGNULIB_VERSION=${gnulib_version} -DMEND=${TROVANE_GNULIB_MEND} -DVERSION=${PROJECT_VERSION}
            -DSOURCE=${source_name}.tar.gz -DOUT=${dist_dir}
            -P ${CMAKE_CURRENT_SOURCE_DIR}/packaging/dist_files.cmake
    DEPENDS trovane_joined ${CMAKE_BINARY_DIR}/trovane.exe ${TROVANE_MAN_PAGE} ${dist_sources}
            ${dist_lgpl} ${TROVANE_GNULIB_MEND} ${CMAKE_CURRENT_SOURCE_DIR}/packaging/dist_files.cmake
    COMMENT "Writing the files of the Windows and DOS zip"
    VERBATIM)
  add_custom_target(trovane_dist ALL DEPENDS ${dist_paths})
  install(FILES ${dist_paths} DESTINATION trovane COMPONENT dos EXCLUDE_FROM_ALL)
endif()
if(dist_missing)
  message(STATUS "Windows and DOS zip: not made, ${dist_missing}")
endif()

set(CPACK_PACKAGE_NAME trovane)
set(CPACK_PACKAGE_VENDOR "the trovane authors")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "replace regular-expression matches in text, line by line")
set(CPACK_PACKAGE_DESCRIPTION
"trovane reads files or standard input and replaces every match of a POSIX
extended regular expression (GNU regex) in every line by a template with
back-references. It writes every line, only the lines that matched, or only
the names of the inputs that matched; the exit code tells whether anything
matched. Lines are bytes: any length, NUL bytes kept.")
set(CPACK_PACKAGE_CONTACT "${deb_maintainer}")
set(CPACK_RESOURCE_FILE_LICENSE ${CMAKE_CURRENT_SOURCE_DIR}/LICENSE)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${deb_maintainer}")
set(CPACK_DEBIAN_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
find_program(TROVANE_DPKG_SHLIBDEPS dpkg-shlibdeps)
if(TROVANE_DPKG_SHLIBDEPS)
  set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
else()
  # What dpkg-shlibdeps finds for this program: the C library alone.
  set(CPACK_DEBIAN_PACKAGE_DEPENDS "libc6")
endif()
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
set(CPACK_ARCHIVE_FILE_NAME trovane-${PROJECT_VERSION}-windows-dos)
set(TROVANE_DIST_MISSING "${dist_missing}")
set(TROVANE_DEB_MISSING "${deb_missing}")
set(TROVANE_SOURCE_DATE_EPOCH "${deb_epoch}")
configure_file(${CMAKE_CURRENT_SOURCE_DIR}/packaging/cpack_config.cmake.in
               ${pkg_dir}/cpack_config.cmake @ONLY)
set(CPACK_PROJECT_CONFIG_FILE ${pkg_dir}/cpack_config.cmake)
set(CPACK_GENERATOR DEB)
include(CPack)

# Writes the files of the zip for Windows and DOS users into OUT: the
# joined program, the man page as plain text, the zip's readme, and the
# licenses and change log as text files with CR LF line ends and 8.3
# names, so that DOS tools show and unpack them as they are. The texts are
# plain ASCII, which code pages 437 and 1252 show alike, in 79 columns.
# Run with cmake -P; takes SRC (source tree), EXE, MAN_PAGE, GROFF, LGPL
# (the LGPL-2.1 text), GNULIB_VERSION (may be empty), MEND (the patch
# applied to the regex module; may be empty), VERSION, SOURCE (the name
# of the source archive) and OUT.

# Writes `text` to OUT/name with CR LF line ends.
function(dist_text name text)
  string(REPLACE "\r\n" "\n" text "${text}")
  string(REPLACE "\n" "\r\n" text "${text}")
  file(WRITE ${OUT}/${name} "${text}")
endfunction()

# Writes the file at `path` to OUT/name with CR LF line ends.
function(dist_copy name path)
  file(READ ${path} text)
  dist_text(${name} "${text}")
endfunction()

file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
file(COPY ${EXE} DESTINATION ${OUT})

# Plain ASCII: one long page, no hyphens, no overstriking, no escape
# sequences.
execute_process(COMMAND ${GROFF} -man -Tascii -rcR=1 -rHY=0 -P-cbou ${MAN_PAGE}
  OUTPUT_VARIABLE manual RESULT_VARIABLE result ERROR_VARIABLE errors)
if(NOT result EQUAL 0 OR NOT errors STREQUAL "")
  message(FATAL_ERROR "groff could not format ${MAN_PAGE}: ${errors}")
endif()
dist_text(trovane.txt "${manual}")

# Fills the words of `text` into lines of at most 79 columns, the first
# behind `first`, the others behind `rest`, and appends them to `out_var`.
# `text` holds no ; [ or ], which would split the list of its words.
function(dist_fill text first rest out_var)
  string(REGEX REPLACE "[ \n]+" ";" words "${text}")
  set(line "${first}")
  set(filled "")
  set(bare TRUE)   # nothing behind the prefix yet
  foreach(word IN LISTS words)
    if(word STREQUAL "")
      continue()
    endif()
    string(LENGTH "${line} ${word}" width)
    if(bare)
      string(APPEND line "${word}")
      set(bare FALSE)
    elseif(width GREATER 79)
      string(APPEND filled "${line}\n")
      set(line "${rest}${word}")
    else()
      string(APPEND line " ${word}")
    endif()
  endforeach()
  set(${out_var} "${${out_var}}${filled}${line}\n" PARENT_SCOPE)
endfunction()

# The change log as plain text: its few typographic characters in ASCII,
# links as text <address>, every paragraph and list item filled anew.
function(dist_changes path out_var)
  file(READ ${path} text)
  string(REPLACE "—" "-" text "${text}")
  string(REPLACE "–" "-" text "${text}")
  string(REPLACE "…" "..." text "${text}")
  string(REPLACE "→" "->" text "${text}")
  string(REGEX MATCH "[^\t\n -~]" other "${text}")
  if(other)
    message(FATAL_ERROR "${path} holds a character with no ASCII form here: ${other}")
  endif()
  string(REGEX REPLACE "\\[([^]]*)\\]\\(([^)]*)\\)" "\\1 <\\2>" text "${text}")
  # Stand-ins for what would split the lists below, put back at the end.
  string(ASCII 1 semicolon)
  string(ASCII 2 open)
  string(ASCII 3 close)
  string(REPLACE ";" "${semicolon}" text "${text}")
  string(REPLACE "[" "${open}" text "${text}")
  string(REPLACE "]" "${close}" text "${text}")
  string(REGEX REPLACE "\n\n+" ";" paragraphs "${text}")
  set(plain "")
  foreach(paragraph IN LISTS paragraphs)
    if(plain)
      string(APPEND plain "\n")
    endif()
    if(paragraph MATCHES "^(#+) (.*)$")
      set(rule -)
      if(CMAKE_MATCH_1 STREQUAL "#")
        set(rule =)
      endif()
      string(LENGTH "${CMAKE_MATCH_2}" width)
      string(REPEAT "${rule}" ${width} rule)
      string(APPEND plain "${CMAKE_MATCH_2}\n${rule}\n")
      continue()
    endif()
    if(NOT paragraph MATCHES "^- ")
      dist_fill("${paragraph}" "" "" plain)
      continue()
    endif()
    string(REGEX REPLACE "\n- " ";" items "${paragraph}")
    foreach(item IN LISTS items)
      string(REGEX REPLACE "^- " "" item "${item}")
      dist_fill("${item}" "- " "  " plain)
    endforeach()
  endforeach()
  string(REPLACE "${semicolon}" ";" plain "${plain}")
  string(REPLACE "${open}" "[" plain "${plain}")
  string(REPLACE "${close}" "]" plain "${plain}")
  set(${out_var} "${plain}" PARENT_SCOPE)
endfunction()

string(LENGTH "trovane ${VERSION} for Windows and DOS" width)
string(REPEAT "=" ${width} RULE)
set(GNULIB_FROM "Debian's gnulib package")
if(GNULIB_VERSION)
  string(APPEND GNULIB_FROM ", version ${GNULIB_VERSION}")
endif()
file(READ ${SRC}/packaging/readme.txt readme)
string(CONFIGURE "${readme}" readme @ONLY)
dist_text(readme.txt "${readme}")
dist_copy(license.txt ${SRC}/LICENSE)
dist_changes(${SRC}/CHANGELOG.md changes)
dist_text(changes.txt "${changes}")
dist_copy(lgpl21.txt ${LGPL})
if(MEND)
  dist_copy(regexfix.dif ${MEND})   # patch -p1 strips the CRs
endif()
file(READ ${SRC}/THIRD-PARTY notice)
if(GNULIB_VERSION)
  string(APPEND notice "\nThis trovane.exe was built from Debian's gnulib package,\nversion ${GNULIB_VERSION}.\n")
endif()
dist_text(thirdpty.txt "${notice}")

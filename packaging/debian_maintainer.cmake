# The maintainer of the Debian package, "Name <address>", found as
# devscripts' dch finds the user's when TROVANE_MAINTAINER names none:
# the name from DEBFULLNAME, else NAME, else the full name of the user's
# password entry (up to its first comma); the address from DEBEMAIL, else
# EMAIL, else the user's login at the host in /etc/mailname, else at the
# host's full name. A DEBEMAIL or EMAIL of the form "Name <address>" gives
# the name too. An empty variable counts as unset.
#
# Include it, or run `cmake -P debian_maintainer.cmake` to print what it
# finds here.

# Sets `name` and `address` in the caller from "Name <address>", or
# leaves them empty when `text` is not of that form.
function(debian_split_contact text name address)
  set(n "")
  set(a "")
  if(text MATCHES "^(.*[^ \t])[ \t]+<([^<>]*)>$")
    set(n "${CMAKE_MATCH_1}")
    set(a "${CMAKE_MATCH_2}")
  endif()
  set(${name} "${n}" PARENT_SCOPE)
  set(${address} "${a}" PARENT_SCOPE)
endfunction()

# Nonzero in `out` when `contact` is "Name <user@host>".
function(debian_valid_contact contact out)
  debian_split_contact("${contact}" n a)
  if(n MATCHES "[<>]" OR NOT a MATCHES "^[^@ ]+@[^@ ]+$")
    set(${out} 0 PARENT_SCOPE)
  else()
    set(${out} 1 PARENT_SCOPE)
  endif()
endfunction()

# Where the variable `var` holds "Name <address>", keeps the address in it
# and the name in debfullname, unless debfullname is set already.
macro(debian_take_contact var)
  debian_split_contact("${${var}}" n a)
  if(a)
    if(NOT debfullname)
      set(debfullname "${n}")
    endif()
    set(${var} "${a}")
  endif()
endmacro()

# Sets `out` to "Name <address>" by dch's rules from what it reads: the
# values of DEBFULLNAME, NAME, DEBEMAIL and EMAIL, the password entry's
# full-name field, the login, the host of /etc/mailname and the host's
# full name (each empty when unknown). Empty when no name or no address
# results.
function(debian_maintainer_from out debfullname name debemail email gecos login mailname fqdn)
  debian_take_contact(debemail)
  if(NOT debemail OR NOT debfullname)
    debian_take_contact(email)
  endif()

  if(debfullname)
    set(who "${debfullname}")
  elseif(name)
    set(who "${name}")
  else()
    string(REGEX REPLACE ",.*" "" who "${gecos}")
  endif()

  if(debemail)
    set(where "${debemail}")
  elseif(email)
    set(where "${email}")
  elseif(login AND mailname)
    set(where "${login}@${mailname}")
  elseif(login AND fqdn)
    set(where "${login}@${fqdn}")
  else()
    set(where "")
  endif()

  string(STRIP "${who}" who)
  set(contact "${who} <${where}>")
  debian_valid_contact("${contact}" ok)
  if(NOT ok)
    set(contact "")
  endif()
  set(${out} "${contact}" PARENT_SCOPE)
endfunction()

# Sets `out` to the maintainer that dch would find for this user on this
# machine, or to empty.
function(debian_maintainer out)
  set(login "")
  set(gecos "")
  execute_process(COMMAND id -un OUTPUT_VARIABLE login ERROR_QUIET
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(login)
    execute_process(COMMAND getent passwd "${login}" OUTPUT_VARIABLE entry ERROR_QUIET
                    OUTPUT_STRIP_TRAILING_WHITESPACE)
    string(REPLACE ";" "," entry "${entry}")
    string(REPLACE ":" ";" fields "${entry}")
    list(LENGTH fields count)
    if(count GREATER 4)
      list(GET fields 4 gecos)
    endif()
  endif()
  set(mailname "")
  if(EXISTS /etc/mailname)
    file(STRINGS /etc/mailname mailname LIMIT_COUNT 1)
  endif()
  set(fqdn "")
  if(NOT mailname)
    execute_process(COMMAND hostname --fqdn OUTPUT_VARIABLE fqdn RESULT_VARIABLE failed
                    ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(failed)
      set(fqdn "")
    endif()
  endif()
  debian_maintainer_from(contact "$ENV{DEBFULLNAME}" "$ENV{NAME}" "$ENV{DEBEMAIL}"
                         "$ENV{EMAIL}" "${gecos}" "${login}" "${mailname}" "${fqdn}")
  set(${out} "${contact}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  debian_maintainer(found)
  message("${found}")
endif()

# The Debian package's maintainer as dch would find it, over a table of
# what it reads. Run with cmake -P; takes SRC (the source tree).
include(${SRC}/packaging/debian_maintainer.cmake)

# The maintainer found from these values must be `want`.
function(expect want debfullname name debemail email gecos login mailname fqdn)
  debian_maintainer_from(got "${debfullname}" "${name}" "${debemail}" "${email}"
                         "${gecos}" "${login}" "${mailname}" "${fqdn}")
  if(NOT got STREQUAL want)
    message(SEND_ERROR "from '${debfullname}' '${name}' '${debemail}' '${email}' '${gecos}' '${login}' '${mailname}' '${fqdn}': want '${want}', got '${got}'")
  endif()
endfunction()

expect("Ann Lee <ann@example.org>" "Ann Lee" "" "ann@example.org" "" "" "" "" "")
# DEBFULLNAME and DEBEMAIL come before NAME and EMAIL
expect("Ann Lee <ann@example.org>" "Ann Lee" "Bo" "ann@example.org" "bo@example.net" "Cy" "cy" "m.example" "h.example")
expect("Bo <bo@example.net>" "" "Bo" "" "bo@example.net" "" "" "" "")
# "Name <address>" in DEBEMAIL or EMAIL gives the name too, unless DEBFULLNAME is set
expect("Jo Q <jo@example.org>" "" "" "Jo Q <jo@example.org>" "" "" "" "" "")
expect("Ann <jo@example.org>" "Ann" "" "Jo Q <jo@example.org>" "" "" "" "" "")
expect("Jo Q <jo@example.org>" "" "" "" "Jo Q <jo@example.org>" "Cy" "" "" "")
# EMAIL's name does not override DEBEMAIL's; EMAIL's address not DEBEMAIL
expect("Jo <jo@example.org>" "" "" "Jo <jo@example.org>" "Bo <bo@example.net>" "" "" "" "")
expect("Bo <jo@example.org>" "" "" "jo@example.org" "Bo <bo@example.net>" "" "" "" "")
# the password entry's full name up to its first comma; the login at the
# mail name, else at the host's full name
expect("Cy Doe <cy@m.example>" "" "" "" "" "Cy Doe,Room 4,555" "cy" "m.example" "h.example")
expect("Cy Doe <cy@h.example>" "" "" "" "" "Cy Doe" "cy" "" "h.example")
# never a name without an address, nor an address without a name
expect("" "Ann Lee" "" "" "" "" "" "" "")
expect("" "Ann Lee" "" "not-an-address" "" "" "" "" "")
expect("" "" "" "ann@example.org" "" "" "" "" "")
expect("" "" "" "" "" "Cy Doe" "" "" "")

# What TROVANE_MAINTAINER may be
foreach(pair "1|A B <a@b.org>" "0|the trovane authors" "0|<a@b.org>" "0|A <a b@c>"
             "0|A <a@b.org> x" "0|A <b.org>")
  string(REPLACE "|" ";" pair "${pair}")
  list(GET pair 0 want)
  list(GET pair 1 contact)
  debian_valid_contact("${contact}" got)
  if(NOT got EQUAL want)
    message(SEND_ERROR "debian_valid_contact('${contact}'): want ${want}, got ${got}")
  endif()
endforeach()

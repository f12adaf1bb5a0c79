# Source lists shared by the host build and the cross builds, so that every
# build compiles the same portable files. Paths are relative to the top.
set(TROVANE_REGEX_SOURCES src/regex/regexp.cpp src/regex/regsub.cpp src/regex/textbuf.cpp)
set(TROVANE_WCARD_SOURCES src/wcard/wcard.cpp)
set(TROVANE_DRIVER_SOURCES src/trovane.cpp src/regerror.cpp src/subst.cpp src/input.cpp src/output.cpp)
# Include folders of the portable sources; each build adds its platform folder.
set(TROVANE_INCLUDE_DIRS src src/regex src/wcard)

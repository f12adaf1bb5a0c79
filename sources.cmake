# Source lists shared by the host build and the cross builds, so that every
# build compiles the same portable files. Paths are relative to the top.
set(TROVANE_REGEX_CORE_SOURCES src/regex/regexp.cpp src/regex/regsub.cpp src/regex/textbuf.cpp)
# The host build's shortcuts around the pattern layer, in a folder of their
# own behind src/regex/fastpath.h; every other build takes their plain
# twin, which keeps the DOS code segment small.
set(TROVANE_FAST_SOURCES src/regex/shortcuts/fastpath.cpp src/regex/shortcuts/pattern_facts.cpp
    src/regex/shortcuts/linedfa.cpp)
set(TROVANE_FAST_INCLUDE_DIRS src/regex/shortcuts)
set(TROVANE_PLAIN_SOURCES src/regex/fastpath_plain.cpp)
set(TROVANE_REGEX_SOURCES ${TROVANE_REGEX_CORE_SOURCES} ${TROVANE_PLAIN_SOURCES})
set(TROVANE_WCARD_SOURCES src/wcard/wcard.cpp)
set(TROVANE_DRIVER_SOURCES src/trovane.cpp src/args.cpp src/regerror.cpp src/subst.cpp src/input.cpp src/output.cpp)
# Include folders of the portable sources; each build adds its platform folder.
set(TROVANE_INCLUDE_DIRS src src/regex src/wcard)

# Source lists shared by the host build and the cross builds, so that every
# build compiles the same portable files. Paths are relative to the top.
set(TROVANE_REGEX_CORE_SOURCES src/regex/regexp.cpp src/regex/regsub.cpp src/regex/textbuf.cpp)
# The shortcuts around the pattern layer, in a folder of their own behind
# src/regex/shortcuts.h, for the host and Windows builds; the DOS build
# takes their plain twin, which keeps its code segment small. They need a
# platform's memrchr.h.
set(TROVANE_SHORTCUT_SOURCES src/regex/shortcuts/shortcuts.cpp src/regex/shortcuts/pattern_facts.cpp
    src/regex/shortcuts/graph.cpp src/regex/shortcuts/states.cpp src/regex/shortcuts/linedfa.cpp
    src/regex/shortcuts/spandfa.cpp src/regex/shortcuts/leftdfa.cpp src/regex/shortcuts/scan.cpp
    src/regex/shortcuts/layout.cpp src/regex/shortcuts/expand.cpp src/regex/shortcuts/echo.cpp)
set(TROVANE_SHORTCUT_INCLUDE_DIRS src/regex/shortcuts)
set(TROVANE_PLAIN_SOURCES src/regex/shortcuts_plain.cpp)
set(TROVANE_REGEX_SOURCES ${TROVANE_REGEX_CORE_SOURCES} ${TROVANE_PLAIN_SOURCES})
set(TROVANE_WCARD_SOURCES src/wcard/wcard.cpp)
set(TROVANE_DRIVER_CORE_SOURCES src/trovane.cpp src/args.cpp src/regerror.cpp src/subst.cpp src/input.cpp src/output.cpp)
# The host build filters large inputs over threads; every other build takes
# the plain twin. The settings are a file of their own for the test build.
set(TROVANE_THREAD_SOURCES src/parallel.cpp src/pool.cpp src/chunk_reader.cpp src/ordered_writer.cpp
    src/chunk_out.cpp src/block_reader.cpp platform/posix/threads.cpp platform/posix/cpu_quota.cpp)
set(TROVANE_THREAD_SETTINGS src/parallel_settings.cpp)
set(TROVANE_THREAD_PLAIN_SOURCES src/parallel_plain.cpp)
set(TROVANE_DRIVER_SOURCES ${TROVANE_DRIVER_CORE_SOURCES} ${TROVANE_THREAD_PLAIN_SOURCES})
# Include folders of the portable sources; each build adds its platform folder.
set(TROVANE_INCLUDE_DIRS src src/regex src/wcard)

# Toolchain file: 16-bit real-mode MS-DOS programs with this machine's own
# gcc and g++ (-m16: 32-bit code run in real mode, 386 or later), the
# runtime of platform/dos, and GNU ld with dos.ld. TROVANE_TOP is the source
# tree; TROVANE_DOS_CC and TROVANE_DOS_CXX name the compilers.
set(CMAKE_SYSTEM_NAME Generic)
set(CMAKE_SYSTEM_PROCESSOR i386)
set(CMAKE_C_COMPILER ${TROVANE_DOS_CC})
set(CMAKE_CXX_COMPILER ${TROVANE_DOS_CXX})
set(CMAKE_ASM_COMPILER ${TROVANE_DOS_CC})
# Nothing links without our linker script, so the compiler checks compile only.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)

execute_process(COMMAND ${TROVANE_DOS_CC} -print-file-name=include
                OUTPUT_VARIABLE gcc_include OUTPUT_STRIP_TRAILING_WHITESPACE)

# Smallest code: the near-model rules are DS = ES = SS and every address
# below 64 KiB, which -m16 code keeps as long as the data segment is small.
# No jump tables: gcc puts a switch's table in the read-only data, which
# shares the one data segment with the heap and the stack, while compares
# and branches stay in the code segments (tables of 704 bytes would save
# 280 bytes of code).
set(dos_flags "-m16 -march=i386 -ffreestanding -fno-pic -Oz -mregparm=3")
string(APPEND dos_flags " -mpreferred-stack-boundary=2 -fomit-frame-pointer -fno-jump-tables")
string(APPEND dos_flags " -fno-asynchronous-unwind-tables -fno-stack-protector")
string(APPEND dos_flags " -ffunction-sections -fdata-sections -fno-tree-loop-distribute-patterns")
string(APPEND dos_flags " -nostdinc -isystem ${TROVANE_TOP}/platform/dos/include -isystem ${gcc_include}")
set(CMAKE_C_FLAGS_INIT "${dos_flags}")
set(CMAKE_ASM_FLAGS_INIT "${dos_flags}")
set(CMAKE_CXX_FLAGS_INIT "${dos_flags} -fno-exceptions -fno-rtti -fno-threadsafe-statics")
foreach(config DEBUG RELEASE RELWITHDEBINFO MINSIZEREL)
  set(CMAKE_C_FLAGS_${config}_INIT "")
  set(CMAKE_CXX_FLAGS_${config}_INIT "")
  set(CMAKE_ASM_FLAGS_${config}_INIT "")
endforeach()

find_program(TROVANE_DOS_LD NAMES ld.bfd ld REQUIRED)
set(link_rule "${TROVANE_DOS_LD} -m elf_i386 -T ${TROVANE_TOP}/build/dos/dos.ld --gc-sections")
string(APPEND link_rule " -Map=<TARGET>.map <LINK_FLAGS> <OBJECTS> -o <TARGET>")
string(APPEND link_rule " --start-group <LINK_LIBRARIES> --end-group")
set(CMAKE_C_LINK_EXECUTABLE "${link_rule}")
set(CMAKE_CXX_LINK_EXECUTABLE "${link_rule}")

/* Layout of the 16-bit DOS program (real mode, gcc -m16 code).
 *
 * The load module holds the code segment, then the far code segment (the
 * objects named *.far.o: trovane's regex library, which it enters through
 * the gates of platform/dos/far_calls.S; empty in the test programs),
 * then the data segment, each starting on a paragraph. Each segment is
 * linked at offset 0, so a near call from one code segment into the
 * other links without a word: build/dos/far_part.cmake rules it out. The
 * data segment holds the read-only data, the data, the bss, the heap and,
 * at its top, the 20 KiB stack with the guard below it, within 64 KiB;
 * DS = ES = SS. The data starts at 10h so that no object has the address
 * of a null pointer.
 *
 * mzwrite reads __stack_para, __stack_top and __mem_paras, the sizes of
 * both code segments, and the relocation sites listed in .dosreloc as
 * (offset, paragraph) words.
 */
OUTPUT_FORMAT(elf32-i386)
ENTRY(_start)
EXTERN(_start)

STACK_SIZE = 0x5000;
GUARD_SIZE = 0x10;
DATA_TOP = 0xfff0;

SECTIONS
{
    .text 0 : AT(0) {
        *(.text.entry)
        *(EXCLUDE_FILE(*.far.o) .text EXCLUDE_FILE(*.far.o) .text.*)
    }
    __text_size = SIZEOF(.text);
    __far_lma = ALIGN(LOADADDR(.text) + SIZEOF(.text), 16);
    __far_para = __far_lma / 16;

    .fartext 0 : AT(__far_lma) {
        *.far.o(.text .text.*)
    }
    __fartext_size = SIZEOF(.fartext);
    __data_lma = ALIGN(__far_lma + SIZEOF(.fartext), 16);
    __data_para = __data_lma / 16;

    .data 0 : AT(__data_lma) {
        . = 0x10;
        *(.rodata .rodata.*)
        *(.data .data.*)
        . = ALIGN(4);
        __init_array_start = .;
        KEEP(*(SORT(.init_array.*)))
        KEEP(*(.init_array))
        __init_array_end = .;
    }
    .bss (NOLOAD) : {
        __bss_start = .;
        *(.bss .bss.*)
        *(COMMON)
        . = ALIGN(4);
        __bss_end = .;
    }
    __heap_start = .;
    __stack_guard = DATA_TOP - STACK_SIZE - GUARD_SIZE;
    __heap_end = __stack_guard;
    /* The lowest stack pointer the regex library's functions may run on;
     * what they call unchecked runs above the guard (far_stack.c). */
    __stack_limit = __stack_guard + GUARD_SIZE + 0x100;
    __stack_top = DATA_TOP;
    __stack_para = __data_para;
    __mem_paras = __data_para + 0x1000;

    .dosreloc 0 (INFO) : { KEEP(*(.dosreloc)) }

    /DISCARD/ : {
        *(.note*) *(.comment) *(.eh_frame*) *(.fini_array*) *(.dtors*)
    }
}

ASSERT(__text_size <= 0x10000, "the code does not fit one 64 KiB segment")
ASSERT(__fartext_size <= 0x10000, "the far code does not fit one 64 KiB segment")
ASSERT(__heap_start + 0x400 <= __heap_end, "the data leaves no room for the heap")

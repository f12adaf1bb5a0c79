/* One 512-byte boot sector at offset 0 of segment 07C0h: the code, the
   flat-mode entry and its descriptor table, the boot signature last. */
OUTPUT_FORMAT(binary)
ENTRY(boot)
SECTIONS
{
    .sector 0 : {
        *(.text.boot)
        *(.text .text.*)
        *(.data .data.*)
        . = 510;
        SHORT(0xaa55)
    }
    /DISCARD/ : { *(.note*) *(.comment) *(.eh_frame*) }
}

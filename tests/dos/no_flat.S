/* The flat-mode entry of a test build that keeps to the 64 KiB data
   segment, as the program does under a virtual-8086 memory manager. */
	.code16gcc
	.section .text._dos_go_flat, "ax"
	.globl _dos_go_flat
_dos_go_flat:
	movl	$1, %eax
	retl

	.section .note.GNU-stack, "", @progbits

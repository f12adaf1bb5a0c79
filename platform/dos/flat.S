/* Flat real mode: data segment limits of 4 GiB, so that the 32-bit
   offsets of gcc -m16 code reach every byte of memory from the data
   segment. Alone in its file: a test build links its own version, and
   the runtime's is then left out. */

/* int _dos_go_flat(void)
   Raises the limits of DS, ES, FS, GS and SS by loading them with a flat
   descriptor in a brief stay in protected mode, then gives them back
   their real-mode values, which keeps the limits. Returns 0, or nonzero
   with nothing changed when the processor already runs in protected or
   virtual-8086 mode (a memory manager such as EMM386 owns it then). */
	.code16gcc
	.section .text._dos_go_flat, "ax"
	.globl _dos_go_flat
_dos_go_flat:
	smsw	%ax
	testb	$1, %al
	jnz	1f
	movw	%ds, %dx
	movzwl	%dx, %eax
	shll	$4, %eax
	addl	$flat_gdt, %eax
	movl	%eax, flat_gdtr + 2
	pushfl
	cli
	lgdtl	flat_gdtr
	movl	%cr0, %eax
	orb	$1, %al
	movl	%eax, %cr0
	jmp	2f
2:	movw	$8, %cx
	movw	%cx, %ds
	movw	%cx, %es
	movw	%cx, %fs
	movw	%cx, %gs
	movw	%cx, %ss
	andb	$0xfe, %al
	movl	%eax, %cr0
	jmp	3f
3:	movw	%dx, %ds
	movw	%dx, %es
	movw	%dx, %fs
	movw	%dx, %gs
	movw	%dx, %ss
	popfl
	xorl	%eax, %eax
1:	retl

/* The null descriptor, then a data segment of base 0 and limit 4 GiB
   (page granular) whose 16-bit default keeps the stack on SP. */
	.section .data.flat_gdt, "aw"
	.balign	8
flat_gdt:
	.quad	0
	.quad	0x008f92000000ffff
flat_gdtr:
	.word	15
	.long	0

	.section .note.GNU-stack, "", @progbits

/* Start-up of the 16-bit runtime, and its one way into the interrupt
   services. The code is gcc's 32-bit code run in real mode (.code16gcc):
   every address stays below 64 KiB, and DS, ES and SS all hold the one
   data segment, which the MZ header names as the stack segment. */

	.section .text.entry, "ax"
	.code16
	.globl _start
_start:
	/* 8086s keep flag bits 12-15 set, 286s in real mode keep them clear;
	   only a 386 lets bits 12-14 change. Nothing 32-bit may run first. */
	pushf
	pop	%ax
	and	$0x0fff, %ax
	push	%ax
	popf
	pushf
	pop	%ax
	and	$0xf000, %ax
	cmp	$0xf000, %ax
	je	no_386
	mov	$0x7000, %ax
	push	%ax
	popf
	pushf
	pop	%ax
	test	$0x7000, %ax
	jz	no_386

	.code16gcc
	movw	%es, %bx			/* the PSP */
	movw	%ss, %ax
	movw	%ax, %ds
	movw	%ax, %es
	movl	$__stack_top, %esp		/* also clears the high half */
	xorl	%ebp, %ebp
	pushl	$0x202				/* interrupts on, direction up */
	popfl
	movl	$__bss_start, %edi
	movl	$__bss_end, %ecx
	subl	%edi, %ecx
	xorl	%eax, %eax
	rep stosb
	movw	%bx, _psp
	calll	_dos_main			/* does not return */

	.code16
no_386:
	push	%cs
	pop	%ds
	mov	$no_386_text, %dx
	mov	$0x09, %ah
	int	$0x21
	mov	$0x4cff, %ax
	int	$0x21
no_386_text:
	.ascii	"This program needs an 80386 or later.\r\n$"

/* void _dos_intr(struct _dos_intr_frame *f) (regparm: f in EAX)
   Loads the registers from the frame, calls the handler of interrupt
   f->intno as the INT instruction would (flags pushed, then a far call
   through the vector table), and stores the registers and flags it
   returns. With f->intno 0 it makes a plain far call to f->vector, as a
   driver's entry point (XMS) wants. The frame lies in the data segment,
   which is also the stack segment, so it stays reachable through EBP
   while DS is the caller's. */
	.code16gcc
	.section .text._dos_intr, "ax"
	.globl _dos_intr
_dos_intr:
	pushl	%ebx
	pushl	%esi
	pushl	%edi
	pushl	%ebp
	pushw	%ds
	pushw	%es
	pushw	%fs
	movl	%eax, %ebp
	xorw	%ax, %ax
	movw	%ax, %fs
	movzbl	22(%ebp), %ebx
	shll	$2, %ebx
	jz	1f
	movl	%fs:(%ebx), %eax
	movl	%eax, 18(%ebp)
1:
	movw	0(%ebp), %ax
	movw	2(%ebp), %bx
	movw	4(%ebp), %cx
	movw	6(%ebp), %dx
	movw	8(%ebp), %si
	movw	10(%ebp), %di
	movw	14(%ebp), %es
	pushl	%ebp
	movw	12(%ebp), %ds
	cmpb	$0, 22(%ebp)
	je	2f
	pushfw
2:	lcallw	*18(%ebp)
	pushfw
	xchgl	%ebp, 2(%esp)			/* the frame back; BP as returned is dropped */
	popw	16(%ebp)
	movw	%ax, 0(%ebp)
	movw	%bx, 2(%ebp)
	movw	%cx, 4(%ebp)
	movw	%dx, 6(%ebp)
	movw	%si, 8(%ebp)
	movw	%di, 10(%ebp)
	movw	%ds, 12(%ebp)
	movw	%es, 14(%ebp)
	popl	%eax
	popw	%fs
	popw	%es
	popw	%ds
	popl	%ebp
	popl	%edi
	popl	%esi
	popl	%ebx
	retl

/* void _dos_keep_xms(uint32_t entry, unsigned handle) (regparm: EAX, EDX)
   Makes xms_exit the program's termination address (PSP offset 0Ah), so
   that the extended memory block `handle` of the XMS driver at `entry`
   is freed however the program ends (exit, Ctrl-C, a critical error). */
	.section .text._dos_keep_xms, "ax"
	.globl _dos_keep_xms
_dos_keep_xms:
	movl	%eax, %cs:xms_entry
	movw	%dx, %cs:xms_handle
	movw	_psp, %fs
	movl	%fs:0x0a, %eax
	movl	%eax, %cs:xms_parent
	movw	$xms_exit, %fs:0x0a
	movw	%cs, %fs:0x0c
	retl

/* Reached when MS-DOS has ended the program: unlocks and frees the block,
   then goes on to the termination address the program was given. What it
   reads lies in the code segment, which nothing has reused by then. */
	.code16
xms_exit:
	pushaw
	movw	$0x0d00, %ax
	movw	%cs:xms_handle, %dx
	lcallw	*%cs:xms_entry
	movw	$0x0a00, %ax
	movw	%cs:xms_handle, %dx
	lcallw	*%cs:xms_entry
	popaw
	ljmpw	*%cs:xms_parent
xms_entry:
	.long	0
xms_parent:
	.long	0
xms_handle:
	.word	0

	.section .note.GNU-stack, "", @progbits

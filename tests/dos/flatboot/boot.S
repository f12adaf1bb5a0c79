/* A boot sector that tries the DOS program's flat-mode entry (flat.S, the
   same object) on an emulated PC that enforces real-mode segment limits,
   and reports on port E9h (the emulator's console):
     "64k-limit" when a 32-bit offset past 64 KiB faulted before the entry
       (the machine enforces the limits, so what follows proves something);
     "flat" when the entry returned 0;
     "ds-ok" and "ss-ok" when offsets past 64 KiB through DS and SS read
       back what a segment:offset alias of the same bytes wrote;
     "fault" for any fault after the entry; "done" at the end. */
	.code16
	.section .text.boot, "ax"
	.globl	boot
boot:
	ljmp	$0x07c0, $start
start:
	cli
	mov	%cs, %ax
	mov	%ax, %ds
	mov	%ax, %es
	mov	%ax, %ss
	mov	$0xfff0, %sp
	xor	%ax, %ax
	mov	%ax, %fs
	movw	$on_fault, %fs:0x0d * 4		/* #GP */
	movw	%cs, %fs:0x0d * 4 + 2
	movw	$on_fault, %fs:0x0c * 4		/* #SS */
	movw	%cs, %fs:0x0c * 4 + 2
	sti

	movw	$after_probe, resume
	movl	$0x20000, %esi
	addr32 movb (%esi), %al
	mov	$t_no_limit, %si		/* no fault: limits not enforced */
	call	say
after_probe:
	movw	$after_all, resume
	calll	_dos_go_flat
	test	%eax, %eax
	jnz	after_all
	mov	$t_flat, %si
	call	say

	/* 0x20000 from DS is segment DS + 2000h, offset 0. */
	mov	%ds, %ax
	add	$0x2000, %ax
	mov	%ax, %es
	movb	$0x5a, %es:0
	movl	$0x20000, %esi
	addr32 cmpb $0x5a, (%esi)
	jne	1f
	mov	$t_ds, %si
	call	say
1:	movb	$0xa5, %es:1
	movl	$0x20001, %ebp
	addr32 cmpb $0xa5, (%ebp)		/* through SS */
	jne	after_all
	mov	$t_ss, %si
	call	say
after_all:
	mov	$t_done, %si
	call	say
2:	hlt
	jmp	2b

/* A fault: says which, then goes on at `resume`. */
on_fault:
	mov	$t_fault, %si
	cmpw	$after_probe, %cs:resume
	jne	3f
	mov	$t_limit, %si
3:	push	%ds
	push	%cs
	pop	%ds
	call	say
	pop	%ds
	mov	%sp, %bp
	mov	%cs:resume, %ax
	mov	%ax, (%bp)
	iret

/* Writes the string at CS:SI and a line end to port E9h. */
say:
	mov	%cs:(%si), %al
	inc	%si
	test	%al, %al
	jz	4f
	out	%al, $0xe9
	jmp	say
4:	mov	$10, %al
	out	%al, $0xe9
	ret

resume:	.word	0
t_limit:	.asciz	"64k-limit"
t_no_limit:	.asciz	"no-limit"
t_flat:	.asciz	"flat"
t_ds:	.asciz	"ds-ok"
t_ss:	.asciz	"ss-ok"
t_fault:	.asciz	"fault"
t_done:	.asciz	"done"

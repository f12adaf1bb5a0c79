/* The two ends of the calls listed in far_calls.h. Assembled twice: for
   the near code segment, linked into the program, and with DOS_FAR_SIDE
   for the far one, linked into the far part with the library.

   A stub stands for a function of the other side under its own name; it
   makes a 16-bit far call (CS:IP pushed, 4 bytes) to that function's gate
   and, back from it, pops the caller's stack arguments as the function
   would (-mrtd). The gate pushes those arguments again below the two
   return addresses, makes the near call with the caller's EAX, EDX and
   ECX (-mregparm=3) untouched, and returns far with the function's EAX
   and EDX. The segment word of each far call is listed in .dosreloc as an
   (offset, paragraph) pair, so that MS-DOS adds the load segment to it:
   the near code segment is paragraph 0 of the load module, the far one
   __far_para (dos.ld). Code, data and stack segment stay as they were:
   the far code runs on the program's stack and data. Nothing on the far
   side calls MS-DOS, so Ctrl-C and critical errors, which MS-DOS acts on
   only in its calls, end the program from the near side as before. */
	.code16gcc

/* Pushes the `words` stack arguments again that lie above `over` bytes of
   return addresses; each push moves the next one to the same offset. */
.macro repush words, over
	.rept	\words
	pushl	(\over + 4 * (\words - 1))(%esp)
	.endr
.endm

/* The gate of `name` on the side `here`: entered by a far call from the
   stub on the other side, over the stub's own near return address. */
.macro gate name, words, here
	.section .text.__\here\()_gate_\name, "ax"
	.globl	__\here\()_gate_\name
__\here\()_gate_\name:
	repush	\words, 8
	calll	\name
	lretw
.endm

/* The stub of `name`, which lies on the side `there`, in paragraph
   `there_para`; this side is paragraph `here_para`. */
.macro stub name, words, there, there_para, here_para
	.section .text.\name, "ax"
	.globl	\name
\name:
	lcallw	$\there_para, $__\there\()_gate_\name
.Lsegment_\name:
	.if	\words
	retl	$(4 * \words)
	.else
	retl
	.endif
	.section .dosreloc, "", @progbits
	.word	.Lsegment_\name - 2, \here_para
.endm

#ifdef DOS_FAR_SIDE
# define FAR_IN(name, words) gate name, words, far
# define FAR_OUT(name, words) stub name, words, near, 0, __far_para
#else
# define FAR_IN(name, words) stub name, words, far, __far_para, 0
# define FAR_OUT(name, words) gate name, words, near
#endif
#define FAR_SHARED(name)
#include "far_calls.h"

	.section .note.GNU-stack, "", @progbits

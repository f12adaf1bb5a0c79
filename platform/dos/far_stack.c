/* The stack check of the regex library. Its recursions (the parser's over
   nested groups, the matcher's over back-references) can run the stack
   past the guard into the heap below it: a frame that spans the guard
   need not write it, and what it writes below lands in the heap. So gcc
   calls __cyg_profile_func_enter in each of the library's functions once
   it has made its frame (-finstrument-functions), and a stack pointer
   below __stack_limit ends the run there, before the frame is used. What
   the library calls without the check (the pure functions, the heap)
   runs in the room that dos.ld leaves between the limit and the guard.
   Linked into the far part; not instrumented itself. */
#include "dosrt.h"
#include "messages.h"

extern char __stack_limit[];

void __cyg_profile_func_enter(void *fn, void *site);
void __cyg_profile_func_exit(void *fn, void *site);

void __cyg_profile_func_enter(void *fn, void *site)
{
    char *sp;
    (void)fn;
    (void)site;
    __asm__("movl %%esp, %0" : "=r"(sp));
    if (sp < __stack_limit)
        dos_fail(MSG_STACK_OVERFLOW, 2);
}

void __cyg_profile_func_exit(void *fn, void *site)
{
    (void)fn;
    (void)site;
}

/* The 16-bit DOS runtime as the long-name layer sees it: every name that
 * platform/dosemu/dos_runtime.h lists, served for real by this runtime.
 * In this build pointers are near with DS = ES = SS, so FP_SEG gives DS
 * and FP_OFF the pointer itself; the far heap is the near heap. */
#ifndef DOS_RUNTIME_H
#define DOS_RUNTIME_H

#include <dos.h>
#include <direct.h>
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <malloc.h>
#include <share.h>
#include <stdint.h>
#include <stdio.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/utime.h>
#include <time.h>

#endif

/* Buffered streams of the 16-bit runtime over MS-DOS file handles. Streams
   are text streams: CR LF is read as LF, a Ctrl-Z ends the input, LF is
   written as CR LF (the handle layer in io.h does the conversion). */
#ifndef _DOS_STDIO_H
#define _DOS_STDIO_H

#include <stdarg.h>
#include <stddef.h>
#include "_dos_c.h"

#define EOF (-1)
#define BUFSIZ 512
#define FOPEN_MAX 12
#define FILENAME_MAX 260
#define SEEK_SET 0
#define SEEK_CUR 1
#define SEEK_END 2
#define _IOFBF 0
#define _IOLBF 1
#define _IONBF 2

typedef struct _dos_stream {
    int fd;               /* MS-DOS handle; -1 while the slot is free */
    unsigned flags;       /* _DOS_F_* of stdio.c */
    unsigned char *buf;
    unsigned size;        /* bytes in buf */
    unsigned pos;         /* next byte to read, or bytes waiting to be written */
    unsigned len;         /* bytes read into buf */
    int mode;             /* _IOFBF, _IOLBF or _IONBF */
} FILE;

_DOS_BEGIN
extern FILE _dos_streams[FOPEN_MAX];
#define stdin (&_dos_streams[0])
#define stdout (&_dos_streams[1])
#define stderr (&_dos_streams[2])

FILE *fopen(const char *name, const char *mode);
FILE *freopen(const char *name, const char *mode, FILE *fp);
FILE *_fsopen(const char *name, const char *mode, int shflag);
int fclose(FILE *fp);
int fflush(FILE *fp);
int setvbuf(FILE *fp, char *buf, int mode, size_t size);
int fileno(FILE *fp);
#define _fileno fileno
int feof(FILE *fp);
int ferror(FILE *fp);
void clearerr(FILE *fp);

int fgetc(FILE *fp);
#define getc fgetc
int getchar(void);
char *fgets(char *s, int n, FILE *fp);
size_t fread(void *p, size_t size, size_t count, FILE *fp);

int fputc(int c, FILE *fp);
#define putc fputc
int putchar(int c);
int fputs(const char *s, FILE *fp);
int puts(const char *s);
size_t fwrite(const void *p, size_t size, size_t count, FILE *fp);

int printf(const char *fmt, ...) __attribute__((__format__(__printf__, 1, 2)));
int fprintf(FILE *fp, const char *fmt, ...) __attribute__((__format__(__printf__, 2, 3)));
int sprintf(char *s, const char *fmt, ...) __attribute__((__format__(__printf__, 2, 3)));
int snprintf(char *s, size_t n, const char *fmt, ...) __attribute__((__format__(__printf__, 3, 4)));
int vfprintf(FILE *fp, const char *fmt, va_list ap);
int vsnprintf(char *s, size_t n, const char *fmt, va_list ap);

int remove(const char *name);
int rename(const char *oldname, const char *newname);
_DOS_END

#endif

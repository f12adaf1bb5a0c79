/* Buffered streams over the handles of fileio.c, which do the text-mode
   conversion. */
#include <errno.h>
#include <fcntl.h>
#include <io.h>
#include <share.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include "dosrt.h"

/* A stream has one buffer, used for reading and writing in turn. With S_WRITING set, the bytes
   before pos wait to be written; without it, those from pos up to len were read ahead and not yet
   handed out. S_ERROR and S_EOF stay set until clearerr, or until the stream is closed or
   reopened. */
enum {
    S_READ = 1,
    S_WRITE = 2,
    S_EOF = 4,
    S_ERROR = 8,
    S_OWNBUF = 16,     /* buf came from malloc */
    S_WRITING = 32,    /* buf holds bytes to write, not bytes read */
    S_UPDATE = 64      /* opened with + */
};

/* Static, so standard input and output need no heap; S_OWNBUF stays off for them and they are
   never freed. */
static unsigned char stdin_buf[BUFSIZ];
static unsigned char stdout_buf[BUFSIZ];
static unsigned char one_byte[FOPEN_MAX];   /* the buffer of a stream that has no other */

/* An fd of -1 marks a free slot. */
FILE _dos_streams[FOPEN_MAX] = {
    { 0, S_READ, stdin_buf, BUFSIZ, 0, 0, _IOFBF },
    { 1, S_WRITE, stdout_buf, BUFSIZ, 0, 0, _IOFBF },
    { 2, S_WRITE, 0, 0, 0, 0, _IONBF },
    { -1, 0, 0, 0, 0, 0, 0 }, { -1, 0, 0, 0, 0, 0, 0 }, { -1, 0, 0, 0, 0, 0, 0 },
    { -1, 0, 0, 0, 0, 0, 0 }, { -1, 0, 0, 0, 0, 0, 0 }, { -1, 0, 0, 0, 0, 0, 0 },
    { -1, 0, 0, 0, 0, 0, 0 }, { -1, 0, 0, 0, 0, 0, 0 }, { -1, 0, 0, 0, 0, 0, 0 },
};

/* Writes out what waits in the buffer. Returns 0, or EOF after an error. */
static int flush_buffer(FILE *fp)
{
    /* With nothing waiting, an earlier error is still reported. */
    if (!(fp->flags & S_WRITING))
        return (fp->flags & S_ERROR) ? EOF : 0;
    unsigned done = 0;
    while (done < fp->pos) {
        /* _write may take fewer bytes than asked; the loop goes on from done. */
        int n = _write(fp->fd, fp->buf + done, fp->pos - done);
        if (n <= 0) {
            fp->flags |= S_ERROR;
            /* The unwritten bytes are dropped, so a later flush does not try them again and the
               buffer has room. */
            fp->pos = 0;
            return EOF;
        }
        done += (unsigned)n;
    }
    fp->pos = 0;
    fp->flags &= ~S_WRITING;
    return 0;
}

/* Gives a stream its buffer on first use: BUFSIZ bytes, or one byte when
   memory is short. */
static void need_buffer(FILE *fp)
{
    if (fp->buf)
        return;
    if (fp->mode != _IONBF && (fp->buf = (unsigned char *)malloc(BUFSIZ)) != 0) {
        fp->size = BUFSIZ;
        fp->flags |= S_OWNBUF;
        return;
    }
    /* S_OWNBUF stays off: this byte belongs to the slot and must not reach free. */
    fp->buf = &one_byte[fp - _dos_streams];
    fp->size = 1;
}

static int fill_buffer(FILE *fp)
{
    /* Once S_EOF is set the handle is not read again until the flag is cleared. */
    if (!(fp->flags & S_READ) || (fp->flags & S_EOF))
        return EOF;
    if ((fp->flags & S_WRITING) && flush_buffer(fp))
        return EOF;
    if (fp == stdin)
        flush_buffer(stdout);   /* a prompt shows before the input is read */
    need_buffer(fp);
    int n = _read(fp->fd, fp->buf, fp->size);
    if (n <= 0) {
        fp->flags |= n == 0 ? S_EOF : S_ERROR;
        return EOF;
    }
    fp->pos = 0;
    fp->len = (unsigned)n;
    return 0;
}

/* Readies fp for writing. Returns 0, or EOF when it cannot be written. */
static int start_writing(FILE *fp)
{
    if (!(fp->flags & S_WRITE)) {
        fp->flags |= S_ERROR;
        errno = EBADF;
        return EOF;
    }
    /* Only the switch to writing resets pos and len; during writing pos counts bytes that still
       wait. */
    if (!(fp->flags & S_WRITING)) {
        need_buffer(fp);
        fp->pos = 0;
        fp->len = 0;
        fp->flags |= S_WRITING;
    }
    return 0;
}

static int put_byte(FILE *fp, unsigned char c)
{
    /* A full buffer is emptied only when the next byte arrives, so the last bytes stay until a
       flush or close. */
    if (fp->pos == fp->size && flush_buffer(fp))
        return EOF;
    /* The flush above clears S_WRITING, and without it the new byte would never be written out. */
    fp->flags |= S_WRITING;
    fp->buf[fp->pos++] = c;
    /* A buffer of one byte means unbuffered output, so each byte goes out at once. */
    if ((fp->mode == _IOLBF && c == '\n') || fp->size == 1)
        return flush_buffer(fp);
    return 0;
}

int fputc(int c, FILE *fp)
{
    if (start_writing(fp) || put_byte(fp, (unsigned char)c))
        return EOF;
    /* As an unsigned char, so that byte 0xff returns 255 and not EOF. */
    return (unsigned char)c;
}

int putchar(int c)
{
    return fputc(c, stdout);
}

size_t fwrite(const void *p, size_t size, size_t count, FILE *fp)
{
    const unsigned char *s = (const unsigned char *)p;
    if (size == 0 || count == 0)
        return 0;
    /* size * count would overflow. */
    if (count > (size_t)-1 / size) {
        errno = EINVAL;
        return 0;
    }
    size_t total = size * count;
    if (start_writing(fp))
        return 0;
    size_t done = 0;
    /* A block that would fill the buffer goes straight to the handle. What waits in the buffer is
       written first, to keep the order. */
    if (fp->mode == _IONBF || total >= fp->size) {
        if (flush_buffer(fp))
            return 0;
        while (done < total) {
            int n = _write(fp->fd, s + done, total - done);
            if (n <= 0) {
                fp->flags |= S_ERROR;
                break;
            }
            done += (size_t)n;
        }
        /* Counts whole items only: 10 bytes written of items of 4 give 2. */
        return done / size;
    }
    for (; done < total; done++)
        if (put_byte(fp, s[done]))
            break;
    return done / size;
}

int fputs(const char *s, FILE *fp)
{
    size_t n = strlen(s);
    /* An empty string succeeds, as fwrite then returns 0, equal to n. */
    return fwrite(s, 1, n, fp) == n ? 0 : EOF;
}

int puts(const char *s)
{
    if (fputs(s, stdout) == EOF)
        return EOF;
    return fputc('\n', stdout) == EOF ? EOF : 0;
}

int fgetc(FILE *fp)
{
    if (fp->flags & S_WRITING) {
        if (flush_buffer(fp))
            return EOF;
        fp->pos = fp->len = 0;
    }
    /* Also true for a newly opened stream, where both are 0; this is how the first read gets its
       buffer. */
    if (fp->pos == fp->len && fill_buffer(fp))
        return EOF;
    return fp->buf[fp->pos++];
}

int getchar(void)
{
    return fgetc(stdin);
}

char *fgets(char *s, int n, FILE *fp)
{
    int i = 0;
    if (n <= 0)
        return 0;
    /* Leaves a byte for the NUL. With n 1 nothing is read and the result is null. */
    while (i < n - 1) {
        int c = fgetc(fp);
        if (c == EOF)
            break;
        s[i++] = (char)c;
        if (c == '\n')
            break;
    }
    /* After an error the result is null even if some characters were stored. */
    if (i == 0 || (fp->flags & S_ERROR))
        return 0;
    s[i] = '\0';
    return s;
}

size_t fread(void *p, size_t size, size_t count, FILE *fp)
{
    unsigned char *d = (unsigned char *)p;
    if (size == 0 || count == 0)
        return 0;
    if (count > (size_t)-1 / size) {
        errno = EINVAL;
        return 0;
    }
    size_t total = size * count, done = 0;
    /* Goes through fgetc, so bytes read ahead are used first. Bytes of an incomplete last item are
       stored in p but not counted. */
    while (done < total) {
        int c = fgetc(fp);
        if (c == EOF)
            break;
        d[done++] = (unsigned char)c;
    }
    return done / size;
}

int fflush(FILE *fp)
{
    if (!fp) {
        int r = 0;
        /* Goes on after a failure, so that one bad stream does not keep the others from being
           written. */
        for (int i = 0; i < FOPEN_MAX; i++)
            if (_dos_streams[i].fd >= 0 && fflush(&_dos_streams[i]))
                r = EOF;
        return r;
    }
    if (fp->flags & S_WRITING)
        return flush_buffer(fp);
    fp->pos = fp->len = 0;      /* a read stream forgets what it read ahead */
    return (fp->flags & S_ERROR) ? EOF : 0;
}

void streams_flush_all(void)
{
    fflush(0);
}

int setvbuf(FILE *fp, char *buf, int mode, size_t size)
{
    if (mode != _IOFBF && mode != _IOLBF && mode != _IONBF)
        return -1;
    /* Waiting bytes must go out before their buffer is replaced. */
    if (flush_buffer(fp))
        return -1;
    fp->pos = fp->len = 0;
    fp->mode = mode;
    if (size > 0xfff0)
        size = 0xfff0;
    /* This is the path of init_streams: stdout keeps its static buffer and only the mode changes. */
    if (mode != _IONBF && !buf && fp->buf && fp->size >= size)
        return 0;                /* the buffer it has will do */
    if (fp->flags & S_OWNBUF)
        free(fp->buf);
    fp->flags &= ~S_OWNBUF;
    fp->buf = 0;
    /* With no buffer and size 0, need_buffer picks one on next use: the single byte for _IONBF,
       else BUFSIZ bytes from the heap. */
    fp->size = 0;
    if (mode == _IONBF)
        return 0;
    if (!buf && size) {
        buf = (char *)malloc(size);
        if (!buf)
            return -1;
        fp->flags |= S_OWNBUF;
    }
    fp->buf = (unsigned char *)buf;
    fp->size = (unsigned)size;
    return 0;
}

int fileno(FILE *fp)
{
    return fp->fd;
}

int feof(FILE *fp)
{
    return (fp->flags & S_EOF) != 0;
}

int ferror(FILE *fp)
{
    return (fp->flags & S_ERROR) != 0;
}

void clearerr(FILE *fp)
{
    fp->flags &= ~(S_EOF | S_ERROR);
}

/* The open flags and stream flags of an fopen mode; 0 when it is invalid. */
static int parse_mode(const char *mode, int *oflag)
{
    int flags;
    switch (mode[0]) {
    case 'r':
        *oflag = O_RDONLY;
        flags = S_READ;
        break;
    case 'w':
        *oflag = O_WRONLY | O_CREAT | O_TRUNC;
        flags = S_WRITE;
        break;
    case 'a':
        *oflag = O_WRONLY | O_CREAT | O_APPEND;
        flags = S_WRITE;
        break;
    default:
        /* A valid mode has at least one flag set, so 0 is free to mean invalid. */
        return 0;
    }
    /* + replaces the access bits but keeps create, truncate and append, so "w+" still empties the
       file. Unknown letters are ignored. */
    for (const char *m = mode + 1; *m; m++) {
        if (*m == '+') {
            *oflag = (*oflag & ~3) | O_RDWR;
            flags |= S_READ | S_WRITE | S_UPDATE;
        } else if (*m == 'b') {
            *oflag |= O_BINARY;
        } else if (*m == 't') {
            *oflag |= O_TEXT;
        }
    }
    return flags;
}

static FILE *open_into(FILE *fp, const char *name, const char *mode, int shflag)
{
    int oflag;
    int flags = parse_mode(mode, &oflag);
    if (!flags) {
        errno = EINVAL;
        return 0;
    }
    int fd = _sopen(name, oflag, shflag, S_IREAD | S_IWRITE);
    /* fp is not changed before this point, so after a failure its slot is still free. */
    if (fd < 0)
        return 0;
    fp->fd = fd;
    fp->flags = (unsigned)flags;
    fp->buf = 0;
    fp->size = 0;
    fp->pos = fp->len = 0;
    fp->mode = _IOFBF;
    return fp;
}

static FILE *free_stream(void)
{
    /* Slots 0 to 2 are kept for the standard streams, even when one is closed. */
    for (int i = 3; i < FOPEN_MAX; i++)
        if (_dos_streams[i].fd < 0)
            return &_dos_streams[i];
    errno = EMFILE;
    return 0;
}

FILE *_fsopen(const char *name, const char *mode, int shflag)
{
    FILE *fp = free_stream();
    return fp ? open_into(fp, name, mode, shflag) : 0;
}

FILE *fopen(const char *name, const char *mode)
{
    return _fsopen(name, mode, SH_COMPAT);
}

/* Closes the stream's handle and buffer; the slot stays taken. */
static int close_stream(FILE *fp)
{
    /* Flushed while the handle is still open. A failure is only noted, and handle and buffer are
       released all the same. */
    int r = fflush(fp);
    if (_close(fp->fd) != 0)
        r = EOF;
    if (fp->flags & S_OWNBUF)
        free(fp->buf);
    fp->buf = 0;
    fp->flags = 0;
    return r;
}

int fclose(FILE *fp)
{
    if (!fp || fp->fd < 0) {
        errno = EBADF;
        return EOF;
    }
    int r = close_stream(fp);
    /* This is what frees the slot for free_stream. */
    fp->fd = -1;
    return r;
}

FILE *freopen(const char *name, const char *mode, FILE *fp)
{
    if (fp->fd >= 0)
        close_stream(fp);
    /* Set before opening, so that a failed open leaves the stream closed. On success the caller's
       FILE pointer stays valid for the new file. */
    fp->fd = -1;
    if (!open_into(fp, name, mode, SH_COMPAT))
        return 0;
    return fp;
}

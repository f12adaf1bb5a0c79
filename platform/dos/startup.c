/* Start-up and end of a program: the command tail split into argc and
   argv as the Windows runtime (msvcrt) splits a command line, and exit
   with every stream written out. */
#include <dos.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "dosrt.h"
#include "messages.h"

int main(int argc, char **argv);
_DOS_NORETURN void _dos_main(void);
/* Linked into trovane alone. */
__attribute__((weak)) void dos_grow_memory(void);

typedef void (*constructor)(void);
extern constructor __init_array_start[], __init_array_end[];

uint16_t _psp;

/* The command tail from the PSP: at most 126 characters, ended by CR. */
static void read_tail(char *tail)
{
    unsigned n = far_peek8(_psp, 0x80);
    unsigned i;
    if (n > 126)
        n = 126;
    for (i = 0; i < n; i++) {
        char c = (char)far_peek8(_psp, (uint16_t)(0x81 + i));
        if (c == '\r')
            break;
        tail[i] = c;
    }
    tail[i] = '\0';
}

#define ENV_LIMIT 0x7ff0u    /* an environment block is at most 32 KiB */

/* The offset of the NUL that ends the environment strings, or 0 when the
   block has no proper end. */
static uint16_t env_end(uint16_t env)
{
    uint16_t off = 0;
    while (far_peek8(env, off) != 0) {
        while (far_peek8(env, off) != 0 && off < ENV_LIMIT)
            off++;
        if (off >= ENV_LIMIT)
            return 0;
        off++;
    }
    return off;
}

/* Copies the string at env:off, of at most max - 1 bytes, into out. */
static unsigned copy_far_string(uint16_t env, uint16_t off, char *out, unsigned max)
{
    unsigned len = 0;
    while (len + 1 < max && far_peek8(env, (uint16_t)(off + len)) != 0) {
        out[len] = (char)far_peek8(env, (uint16_t)(off + len));
        len++;
    }
    out[len] = '\0';
    return len;
}

/* The program's path behind the environment strings (MS-DOS 3 and later),
   or "trovane" when the block holds none. */
static char *program_path(void)
{
    static char fallback[] = "trovane";
    static char path[260];
    uint16_t env = far_peek16(_psp, 0x2c);
    uint16_t end = env ? env_end(env) : 0;
    if (!end || far_peek16(env, (uint16_t)(end + 1)) == 0)
        return fallback;
    if (copy_far_string(env, (uint16_t)(end + 3), path, sizeof path) == 0)
        return fallback;
    return path;
}

char *getenv(const char *name)
{
    static char value[128];
    uint16_t env = far_peek16(_psp, 0x2c);
    uint16_t off = 0;
    size_t n = strlen(name);
    if (!env || !env_end(env))
        return 0;
    while (far_peek8(env, off) != 0) {
        size_t i = 0;
        while (i < n && far_peek8(env, (uint16_t)(off + i)) == (uint8_t)name[i])
            i++;
        if (i == n && far_peek8(env, (uint16_t)(off + n)) == '=') {
            copy_far_string(env, (uint16_t)(off + n + 1), value, sizeof value);
            return value;
        }
        while (far_peek8(env, off) != 0)
            off++;
        off++;
    }
    return 0;
}

/* Copies the next word of *p into out and moves *p past it. Blanks end a
   word outside quotes; a quote toggles quoting and is dropped; inside
   quotes "" gives one quote. Backslashes count only before a quote: 2n of
   them give n and the quote acts, 2n+1 give n and a literal quote. */
static char *next_word(const char **p, char *out)
{
    const char *s = *p;
    int quoted = 0;
    while (*s == ' ' || *s == '\t')
        s++;
    if (*s == '\0')
        return 0;
    while (*s && (quoted || (*s != ' ' && *s != '\t'))) {
        if (*s == '\\') {
            unsigned slashes = 0;
            while (*s == '\\') {
                s++;
                slashes++;
            }
            unsigned kept = *s == '"' ? slashes / 2 : slashes;
            while (kept--)
                *out++ = '\\';
            if (*s != '"')
                continue;
            if (slashes % 2) {
                *out++ = *s++;
                continue;
            }
        }
        if (*s != '"') {
            *out++ = *s++;
        } else if (quoted && s[1] == '"') {
            *out++ = '"';
            s += 2;
        } else {
            quoted = !quoted;
            s++;
        }
    }
    *out++ = '\0';
    *p = s;
    return out;
}

/* A pattern between the heap and the stack: the stack has overflowed
   into the heap when it is gone. */
extern unsigned char __stack_guard[];
#define GUARD_BYTES 16
#define GUARD_FILL 0xa5

static void set_guard(void)
{
    memset(__stack_guard, GUARD_FILL, GUARD_BYTES);
}

void dos_check_stack(void)
{
    for (int i = 0; i < GUARD_BYTES; i++)
        if (__stack_guard[i] != GUARD_FILL)
            dos_fail(MSG_STACK_OVERFLOW, 2);
}

void _dos_main(void)
{
    static char tail[127];
    static char words[128];     /* the words, each with its NUL */
    static char *argv[66];      /* 126 characters make at most 63 words */
    int argc = 0;
    set_guard();
    if (dos_grow_memory)
        dos_grow_memory();
    for (constructor *c = __init_array_start; c < __init_array_end; c++)
        (*c)();
    read_tail(tail);
    argv[argc++] = program_path();
    const char *p = tail;
    char *out = words;
    char *word = words;
    while ((out = next_word(&p, word)) != 0) {
        argv[argc++] = word;
        word = out;
    }
    argv[argc] = 0;
    exit(main(argc, argv));
}

_DOS_NORETURN static void terminate(int code)
{
    struct dos_regs r = { (uint16_t)(0x4c00 | (code & 0xff)), 0, 0, 0, 0, 0 };
    dos_call(&r);
    for (;;)
        ;
}

void dos_fail(const char *text, int code)
{
    static const char crlf[] = "\r\n";
    size_t n = strlen(text);
    if (n && text[n - 1] == '\n')
        n--;
    struct dos_regs r = { 0x4000, 2, (uint16_t)n, (uint16_t)(uintptr_t)text, 0, 0 };
    dos_call(&r);
    struct dos_regs e = { 0x4000, 2, 2, (uint16_t)(uintptr_t)crlf, 0, 0 };
    dos_call(&e);
    terminate(code);
}

void dos_fatal(const char *text)
{
    dos_fail(text, 3);
}

void exit(int code)
{
    streams_flush_all();
    dos_check_stack();
    terminate(code);
}

void _exit(int code)
{
    terminate(code);
}

void _Exit(int code)
{
    terminate(code);
}

void abort(void)
{
    dos_fatal("abnormal program termination");
}

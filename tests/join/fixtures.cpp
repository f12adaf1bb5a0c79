#include "fixtures.h"

#include <stdio.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <filesystem>

#include <gtest/gtest.h>

#include "join.h"

// The program's code and data, as loaded: code at paragraph 0, the message
// and a far pointer to it in paragraph 2.
static const unsigned char dos_code[] = {
    0xB8, 0x02, 0x00,             // mov ax, 2          ; relocated: the data segment
    0x8E, 0xC0,                   // mov es, ax
    0x26, 0xC4, 0x16, 0x18, 0x00, // les dx, es:[18h]   ; the far pointer, its segment relocated
    0x06,                         // push es
    0x1F,                         // pop ds
    0xB4, 0x09,                   // mov ah, 9          ; write the $-ended string at ds:dx
    0xCD, 0x21,                   // int 21h
    0xB8, 0x00, 0x4C,             // mov ax, 4C00h      ; exit with code 0
    0xCD, 0x21,                   // int 21h
};
static const char dos_message[] = "hello from dos\r\n$";
enum { DATA_AT = 0x20, POINTER_AT = 0x38, UNUSED_AT = 0x3C, MODULE_SIZE = 0x40 };

// segment:offset of each relocated word.
static const uint16_t dos_relocs[DOS_RELOC_COUNT][2] = {
    {0, 0x01},                     // the operand of mov ax
    {2, POINTER_AT + 2 - DATA_AT}, // the far pointer's segment
    {3, UNUSED_AT - 0x30},         // a relocated word nothing reads
};

bytes make_dos_program(uint16_t reloc_at, size_t pad)
{
    size_t header = align_up(reloc_at + 4 * DOS_RELOC_COUNT, 16);
    bytes module(MODULE_SIZE + pad, 0);
    std::copy(dos_code, dos_code + sizeof dos_code, module.begin());
    std::copy(dos_message, dos_message + sizeof dos_message - 1, module.begin() + DATA_AT);
    put16(module, POINTER_AT, 0);
    put16(module, POINTER_AT + 2, 2);
    put16(module, UNUSED_AT, 0x1234);
    for (size_t i = MODULE_SIZE; i < module.size(); i++)
        module[i] = (unsigned char)(i * 7);

    bytes b(header, 0);
    b[0] = 'M';
    b[1] = 'Z';
    put16(b, 0x06, DOS_RELOC_COUNT);
    put16(b, 0x08, (uint16_t)(header / 16));
    put16(b, 0x0A, 0x10);                                        // minimum paragraphs: the stack
    put16(b, 0x0C, 0xFFFF);                                      // maximum paragraphs
    put16(b, 0x0E, (uint16_t)(align_up(module.size(), 16) / 16)); // ss: behind the module
    put16(b, 0x10, 0x100);                                       // sp
    put16(b, 0x18, reloc_at);
    for (int i = 0; i < DOS_RELOC_COUNT; i++) {
        put16(b, reloc_at + 4 * i, dos_relocs[i][1]);
        put16(b, reloc_at + 4 * i + 2, dos_relocs[i][0]);
    }
    b.insert(b.end(), module.begin(), module.end());
    put16(b, 0x02, (uint16_t)(b.size() % 512));
    put16(b, 0x04, (uint16_t)((b.size() + 511) / 512));
    return b;
}

bool load_windows_image(const char *name, bytes &b)
{
    std::string dir = JOIN_FIXTURE_DIR;
    return !dir.empty() && read_file((dir + "/" + name).c_str(), b);
}

bytes join_or_fail(uint16_t reloc_at, size_t pad, const char *image)
{
    bytes win, out;
    EXPECT_TRUE(load_windows_image(image, win)) << image;
    join_info info;
    std::string why;
    EXPECT_TRUE(join_images(make_dos_program(reloc_at, pad), "dos", win, image, out, info, why))
        << why;
    return out;
}

std::string scratch_dir(const char *name)
{
    std::filesystem::path p = std::filesystem::path(JOIN_WORK_DIR) / name;
    std::filesystem::remove_all(p);
    std::filesystem::create_directories(p);
    return p.string();
}

void write_or_fail(const std::string &path, const bytes &b)
{
    ASSERT_TRUE(write_file(path.c_str(), b)) << path;
}

int run_command(const std::string &cmd, std::string &out)
{
    out.clear();
    FILE *p = popen(cmd.c_str(), "r");
    if (!p)
        return -1;
    char block[4096];
    size_t n;
    while ((n = fread(block, 1, sizeof block, p)) > 0)
        out.append(block, n);
    int status = pclose(p);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool have_program(const char *name)
{
    std::string out;
    return run_command(std::string("command -v ") + name + " >/dev/null 2>&1", out) == 0;
}

int run_wine(const std::string &exe, std::string &out)
{
    return run_command("WINEDEBUG=-all timeout 300 wine '" + exe + "' </dev/null", out);
}

bool run_dosbox(const std::string &dir, const char *name, std::string &out)
{
    std::string cmd = "cd '" + dir + "' && SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "
                      "timeout 120 dosbox -noconsole -c 'mount c .' -c 'c:' -c '" +
                      std::string(name) + " > OUT.TXT' -c exit >/dev/null 2>&1";
    std::string ignored;
    if (run_command(cmd, ignored) != 0)
        return false;
    bytes text;
    if (!read_file((dir + "/OUT.TXT").c_str(), text))
        return false;
    out.assign(text.begin(), text.end());
    return true;
}

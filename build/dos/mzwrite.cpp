// Turns the ELF file that ld links with dos.ld into an MS-DOS MZ
// executable: the loadable segments become the load module, the linker
// script's symbols give the entry point, the stack and the memory the
// program needs, and the words listed in the section .dosreloc become the
// relocation table.
//
//     mzwrite program.elf program.exe
//
// The relocation table starts at 40h, so that the field at 3Ch (left 0
// here) can later point at a Windows image without sharing a byte with it.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

typedef std::vector<unsigned char> bytes;

struct elf_section {
    std::string name;
    uint32_t type, offset, size, link;
};

struct elf_file {
    bytes data;
    std::vector<elf_section> sections;
};

struct relocation {
    uint16_t offset;     // offset of the word inside its segment
    uint16_t para;       // paragraph of that segment in the load module
};

const uint32_t reloc_table_at = 0x40;

uint32_t get32(const bytes &b, size_t at) {
    if (at + 4 > b.size())
        return 0;
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | uint32_t(b[at + 3]) << 24;
}

uint16_t get16(const bytes &b, size_t at) {
    if (at + 2 > b.size())
        return 0;
    return uint16_t(b[at] | b[at + 1] << 8);
}

void put16(bytes &b, size_t at, uint32_t v) {
    b[at] = v & 0xff;
    b[at + 1] = (v >> 8) & 0xff;
}

bool fail(const char *what, const std::string &detail = "") {
    std::fprintf(stderr, "mzwrite: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
    return false;
}

bool read_whole(const char *path, bytes &out) {
    FILE *f = std::fopen(path, "rb");
    if (!f)
        return fail("cannot open", path);
    unsigned char block[65536];
    size_t got;
    while ((got = std::fread(block, 1, sizeof block, f)) > 0)
        out.insert(out.end(), block, block + got);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok || fail("cannot read", path);
}

// Reads the section table; the ELF header must be a 32-bit little-endian
// i386 executable.
bool load_elf(const char *path, elf_file &elf) {
    if (!read_whole(path, elf.data))
        return false;
    const bytes &d = elf.data;
    if (d.size() < 52 || std::memcmp(d.data(), "\x7f" "ELF\x01\x01", 6) != 0 || get16(d, 18) != 3)
        return fail("not a 32-bit i386 ELF file", path);
    uint32_t shoff = get32(d, 32), shentsize = get16(d, 46), shnum = get16(d, 48);
    uint32_t shstrndx = get16(d, 50);
    if (shoff + uint64_t(shnum) * shentsize > d.size() || shstrndx >= shnum)
        return fail("bad section table", path);
    for (uint32_t i = 0; i < shnum; i++) {
        size_t at = shoff + i * shentsize;
        elf_section s;
        s.name = std::to_string(get32(d, at));
        s.type = get32(d, at + 4);
        s.offset = get32(d, at + 16);
        s.size = get32(d, at + 20);
        s.link = get32(d, at + 24);
        if (s.type != 8 && uint64_t(s.offset) + s.size > d.size())
            return fail("section outside the file", path);
        elf.sections.push_back(s);
    }
    const elf_section &names = elf.sections[shstrndx];
    for (elf_section &s : elf.sections) {
        uint32_t at = names.offset + std::stoul(s.name);
        s.name = at < d.size() ? std::string((const char *)d.data() + at) : "";
    }
    return true;
}

const elf_section *find_section(const elf_file &elf, const char *name) {
    for (const elf_section &s : elf.sections)
        if (s.name == name)
            return &s;
    return nullptr;
}

bool find_symbol(const elf_file &elf, const char *name, uint32_t &value) {
    for (const elf_section &tab : elf.sections) {
        if (tab.type != 2 || tab.link >= elf.sections.size())
            continue;
        const elf_section &str = elf.sections[tab.link];
        for (uint32_t at = tab.offset; at + 16 <= tab.offset + tab.size; at += 16) {
            uint32_t n = str.offset + get32(elf.data, at);
            if (n < elf.data.size() && std::strcmp((const char *)elf.data.data() + n, name) == 0) {
                value = get32(elf.data, at + 4);
                return true;
            }
        }
    }
    return fail("symbol missing", name);
}

// Copies every loadable segment to its load address (the ELF physical
// address) in the load module.
bool build_image(const elf_file &elf, bytes &image) {
    const bytes &d = elf.data;
    uint32_t phoff = get32(d, 28), phentsize = get16(d, 42), phnum = get16(d, 44);
    for (uint32_t i = 0; i < phnum; i++) {
        size_t at = phoff + i * phentsize;
        if (get32(d, at) != 1 || get32(d, at + 16) == 0)
            continue;
        uint32_t offset = get32(d, at + 4), paddr = get32(d, at + 12), filesz = get32(d, at + 16);
        if (uint64_t(offset) + filesz > d.size() || paddr + uint64_t(filesz) > 0x90000)
            return fail("bad program header");
        if (image.size() < paddr + filesz)
            image.resize(paddr + filesz);
        std::memcpy(image.data() + paddr, d.data() + offset, filesz);
    }
    return !image.empty() || fail("nothing to load");
}

// Reads the (offset, paragraph) word pairs of .dosreloc; each must name
// a word inside the load module.
bool read_relocations(const elf_file &elf, size_t image_size, std::vector<relocation> &out) {
    const elf_section *s = find_section(elf, ".dosreloc");
    if (!s)
        return true;
    for (uint32_t at = s->offset; at + 4 <= s->offset + s->size; at += 4) {
        relocation r = {get16(elf.data, at), get16(elf.data, at + 2)};
        if (r.para * 16u + r.offset + 2 > image_size)
            return fail("relocation outside the load module");
        out.push_back(r);
    }
    return true;
}

struct layout {
    uint32_t entry, stack_para, stack_top, mem_paras;
};

bytes make_header(const layout &l, const std::vector<relocation> &relocs, size_t image_size) {
    uint32_t header_size = (reloc_table_at + 4 * relocs.size() + 15) & ~15u;
    uint32_t file_size = header_size + image_size;
    uint32_t load_paras = (image_size + 15) / 16;
    uint32_t extra = l.mem_paras > load_paras ? l.mem_paras - load_paras : 0;
    bytes h(header_size, 0);
    h[0] = 'M';
    h[1] = 'Z';
    put16(h, 0x02, file_size % 512);
    put16(h, 0x04, (file_size + 511) / 512);
    put16(h, 0x06, relocs.size());
    put16(h, 0x08, header_size / 16);
    put16(h, 0x0a, extra);
    put16(h, 0x0c, extra);            // take no more than needed: children can run
    put16(h, 0x0e, l.stack_para);
    put16(h, 0x10, l.stack_top);
    put16(h, 0x14, l.entry);
    put16(h, 0x16, 0);
    put16(h, 0x18, reloc_table_at);
    for (size_t i = 0; i < relocs.size(); i++) {
        uint32_t linear = relocs[i].para * 16u + relocs[i].offset;
        put16(h, reloc_table_at + 4 * i, linear & 15);
        put16(h, reloc_table_at + 4 * i + 2, linear >> 4);
    }
    return h;
}

bool write_file(const char *path, const bytes &header, const bytes &image) {
    FILE *f = std::fopen(path, "wb");
    if (!f)
        return fail("cannot create", path);
    bool ok = std::fwrite(header.data(), 1, header.size(), f) == header.size()
           && std::fwrite(image.data(), 1, image.size(), f) == image.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok)
        std::remove(path);
    return ok || fail("cannot write", path);
}

// One line on the room left: the near and the far code segment, and the
// data segment's share of data, heap and stack.
void print_summary(const elf_file &elf, const char *out) {
    uint32_t text = 0, far = 0, heap_start = 0, heap_end = 0, stack_top = 0;
    if (!find_symbol(elf, "__text_size", text) || !find_symbol(elf, "__fartext_size", far)
        || !find_symbol(elf, "__heap_start", heap_start) || !find_symbol(elf, "__heap_end", heap_end)
        || !find_symbol(elf, "__stack_top", stack_top))
        return;
    std::printf("%s: code %u bytes (%u free of 65536), far code %u (%u free), data %u, heap %u, "
                "stack and guard %u\n", out, unsigned(text), unsigned(65536 - text), unsigned(far),
                unsigned(65536 - far), unsigned(heap_start), unsigned(heap_end - heap_start),
                unsigned(stack_top - heap_end));
}

bool convert(const char *in, const char *out) {
    elf_file elf;
    bytes image;
    std::vector<relocation> relocs;
    layout l;
    if (!load_elf(in, elf) || !build_image(elf, image))
        return false;
    l.entry = get32(elf.data, 24);
    if (!find_symbol(elf, "__stack_para", l.stack_para) || !find_symbol(elf, "__stack_top", l.stack_top)
        || !find_symbol(elf, "__mem_paras", l.mem_paras))
        return false;
    if (l.entry > 0xffff || l.stack_top > 0xffff || l.mem_paras > 0xa000 || image.size() > 0x90000)
        return fail("program does not fit real mode");
    if (!read_relocations(elf, image.size(), relocs))
        return false;
    if (!write_file(out, make_header(l, relocs, image.size()), image))
        return false;
    print_summary(elf, out);
    return true;
}

} // namespace

int main(int argc, char **argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: mzwrite program.elf program.exe\n");
        return 2;
    }
    return convert(argv[1], argv[2]) ? 0 : 1;
}

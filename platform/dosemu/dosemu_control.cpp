/* The tests' hold on the emulated DOS: a fresh drive for each test and
 * direct access to its entries behind the services' backs. */
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "dosemu.h"
#include "dosemu_internal.h"

// Builds and removes the temporary host directory behind drive C: and lets tests read or alter its
// entries directly. dosemu_reset must run first, because the helpers resolve paths against the
// root it mounts. Most helpers go through entry_at, which rescans the directory, so they see host
// changes at once. An empty string here means that no drive exists.
static std::string drive_root;

static void remove_drive(void)
{
    std::error_code ignored;

    if (!drive_root.empty())
        std::filesystem::remove_all(drive_root, ignored);
    drive_root.clear();
}

void dosemu_reset(void)
{
    const char *tmp = getenv("TMPDIR");
    std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/dosemu.XXXXXX";
    // mkdtemp writes the final name over the X characters, so it needs a writable, terminated
    // buffer.
    std::vector<char> buf(templ.begin(), templ.end());

    remove_drive();
    buf.push_back(0);
    if (!mkdtemp(buf.data())) {
        perror("dosemu: mkdtemp");
        abort();
    }
    drive_root = buf.data();
    fs_mount(drive_root);
    int21_reset();
    runtime_reset();
}

void dosemu_shutdown(void)
{
    remove_drive();
}

const char *dosemu_root(void)
{
    return drive_root.c_str();
}

/* The stored entry of a root-relative long path, or null. */
static fs_entry *entry_at(const char *path)
{
    std::string s(path);
    size_t slash = s.rfind('/');
    std::string dir = slash == std::string::npos ? "" : s.substr(0, slash);
    std::string name = slash == std::string::npos ? s : s.substr(slash + 1);

    // The match is exact in case, unlike fs_lookup. The pointer leads into the stored directory
    // list and may dangle once a later scan adds or drops entries.
    for (fs_entry &e : fs_scan(dir))
        if (e.name == name)
            return &e;
    return nullptr;
}

bool dosemu_make_file(const char *path, const char *content)
{
    std::ofstream out(fs_host_path(path), std::ios::binary);

    out << content;
    out.close();
    // Looking the entry up also registers it, so aliases are numbered in the order in which a test
    // creates its files.
    return out.good() && entry_at(path) != nullptr;
}

bool dosemu_make_dir(const char *path)
{
    std::error_code error;

    // An existing directory gives false, as create_directory reports only new ones.
    return std::filesystem::create_directory(fs_host_path(path), error) && entry_at(path) != nullptr;
}

bool dosemu_exists(const char *path)
{
    return entry_at(path) != nullptr;
}

std::string dosemu_read_file(const char *path)
{
    std::ifstream in(fs_host_path(path), std::ios::binary);
    std::ostringstream text;

    // A missing file reads as "", just like an empty one.
    text << in.rdbuf();
    return text.str();
}

std::string dosemu_alias(const char *path)
{
    fs_entry *e = entry_at(path);

    return e ? e->alias : std::string();
}

uint8_t dosemu_attrib(const char *path)
{
    fs_entry *e = entry_at(path);

    return e ? e->attrib : 0;
}

void dosemu_set_attrib(const char *path, uint8_t attrib)
{
    fs_entry *e = entry_at(path);

    // Only the stored record changes; the host file's mode stays as it was.
    if (e)
        e->attrib = attrib;
}

void dosemu_set_times(const char *path, uint64_t create, uint64_t access, uint64_t write)
{
    fs_entry *e = entry_at(path);

    if (!e)
        return;
    e->create_time = create;
    e->access_time = access;
    e->write_time = write;
}

uint64_t dosemu_write_time(const char *path)
{
    fs_entry *e = entry_at(path);

    return e ? e->write_time : 0;
}

std::string dosemu_cwd(void)
{
    return fs_cwd();
}

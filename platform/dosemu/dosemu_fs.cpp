/* Drive C: of the emulated DOS: a host directory whose entries get 8.3
 * aliases and DOS attributes the way a VFAT volume keeps them. */
#include <algorithm>
#include <cctype>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <map>
#include <sys/stat.h>
#include <unistd.h>

#include "dosemu_internal.h"

// Maps DOS paths to a host directory and keeps beside it what the host can't store: aliases,
// attributes and DOS times. fs_resolve walks a path down to a directory and a leaf, fs_lookup
// finds the entry, and the operations then act on the host path. Each lookup goes through fs_scan,
// which brings the stored list in line with the host. Paths inside are root-relative long names
// joined by '/', with "" for the root. fs_mount must come first, as it sets the root and clears
// the shared state.
static std::string root;
static std::string cwd;
// Records by directory path. They outlive a scan, so an entry keeps its alias and attributes for
// as long as the host has its name.
static std::map<std::string, std::vector<fs_entry>> dirs;
// Open handle numbers and their host paths; no host descriptor is held.
static std::map<int, std::string> handles;

// Handles 5 to 19 are given out, 15 at once; DOS opens 0 to 4 itself for the standard devices.
enum { FIRST_HANDLE = 5, HANDLE_LIMIT = 20 };

// 134774 days of 86400 seconds.
static const int64_t seconds_1601_to_1970 = 11644473600LL;

static bool iequal(const std::string &a, const std::string &b)
{
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); i++)
        if (toupper((unsigned char)a[i]) != toupper((unsigned char)b[i]))
            return false;
    return true;
}

static std::string upper(std::string s)
{
    for (char &c : s)
        c = (char)toupper((unsigned char)c);
    return s;
}

// Empty parts are dropped, so doubled, leading and trailing separators make no difference.
static std::vector<std::string> split(const std::string &s, const char *seps)
{
    std::vector<std::string> parts;
    std::string part;

    for (char c : s) {
        if (strchr(seps, c)) {
            if (!part.empty())
                parts.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    if (!part.empty())
        parts.push_back(part);
    return parts;
}

std::string fs_join(const std::string &dir, const std::string &name)
{
    // No leading slash for the root, so that a directory has one spelling as a key of dirs.
    return dir.empty() ? name : dir + "/" + name;
}

std::string fs_host_path(const std::string &rel)
{
    return rel.empty() ? root : root + "/" + rel;
}

uint64_t fs_unix_to_file_time(int64_t unix_seconds)
{
    return (uint64_t)(unix_seconds + seconds_1601_to_1970) * 10000000ULL;
}

int64_t fs_file_time_to_unix(uint64_t ft)
{
    // Fractions of a second are lost, so a round trip keeps whole seconds only.
    return (int64_t)(ft / 10000000ULL) - seconds_1601_to_1970;
}

uint64_t fs_now(void)
{
    return fs_unix_to_file_time((int64_t)time(nullptr));
}

/* Howard Hinnant's civil-from-days. */
static void civil_from_days(int64_t z, int *y, int *m, int *d)
{
    // Moves day 0 to 0000-03-01, so that the leap day ends the counted year. For z = 0 this gives
    // era 4, doe 135080, yoe 369, doy 306 and mp 10, which is 1970-01-01.
    z += 719468;
    int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    int64_t doe = z - era * 146097;
    int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    int64_t mp = (5 * doy + 2) / 153;
    *d = (int)(doy - (153 * mp + 2) / 5 + 1);
    *m = (int)(mp < 10 ? mp + 3 : mp - 9);
    *y = (int)(yoe + era * 400 + (*m <= 2));
}

void fs_dos_date_time(uint64_t ft, uint16_t *date, uint16_t *time_of_day)
{
    int64_t local = fs_file_time_to_unix(ft) - _timezone;
    // Rounds down for negative values too: local -1 gives day -1 and secs 86399, where plain
    // division would give day 0 and a negative time.
    int64_t days = local >= 0 ? local / 86400 : -((-local + 86399) / 86400);
    int64_t secs = local - days * 86400;
    int y, m, d;

    civil_from_days(days, &y, &m, &d);
    // The packed year has 7 bits counted from 1980. Earlier times become 1980-01-01 00:00, while
    // later years than 2107 keep their month and day.
    if (y < 1980) {
        *date = (1 << 5) | 1;
        *time_of_day = 0;
        return;
    }
    if (y > 2107)
        y = 2107;
    *date = (uint16_t)(((y - 1980) << 9) | (m << 5) | d);
    *time_of_day = (uint16_t)(((secs / 3600) << 11) | (((secs / 60) % 60) << 5) | ((secs % 60) / 2));
}

static bool short_char(unsigned char c)
{
    // Lower case passes, since callers raise the result to upper case. A dot doesn't, which makes
    // is_short_name refuse a name with two of them.
    return c >= 0x80 || isalnum(c) || strchr("!#$%&'()-@^_`{}~", c);
}

static bool is_short_name(const std::string &name)
{
    size_t dot = name.find('.');
    std::string base = name.substr(0, dot);
    std::string ext = dot == std::string::npos ? "" : name.substr(dot + 1);

    if (base.empty() || base.size() > 8 || ext.size() > 3)
        return false;
    if (dot != std::string::npos && ext.empty())
        return false;
    for (char c : base + ext)
        if (!short_char((unsigned char)c))
            return false;
    return true;
}

static bool alias_taken(const std::vector<fs_entry> &entries, const std::string &alias)
{
    for (const fs_entry &e : entries)
        if (e.alias == alias)
            return true;
    return false;
}

/* Short alias in the Windows 95 manner: the name itself when it is 8.3,
 * else six characters, ~N and the first three of the last extension. */
static std::string make_alias(const std::string &name, const std::vector<fs_entry> &siblings)
{
    std::string stripped;
    std::string base;
    std::string ext;
    size_t dot;

    // An 8.3 name whose upper-case form is taken, as when the host holds both "a.txt" and "A.TXT",
    // goes on to get a numbered alias.
    if (is_short_name(name) && !alias_taken(siblings, upper(name)))
        return upper(name);
    for (char c : name)
        if (c != ' ')
            stripped += c;
    // Leading dots don't start an extension: ".profile" becomes PROFIL~1.
    stripped.erase(0, stripped.find_first_not_of('.'));
    dot = stripped.rfind('.');
    // Inner dots vanish and characters not allowed in 8.3 become '_', so "my.long.name.txt" has
    // the base MYLONGNAME. Without a dot the limit is npos and the whole name is taken.
    for (size_t i = 0; i < stripped.size() && i < dot; i++)
        if (stripped[i] != '.')
            base += short_char((unsigned char)stripped[i]) ? stripped[i] : '_';
    if (dot != std::string::npos)
        for (size_t i = dot + 1; i < stripped.size() && ext.size() < 3; i++)
            ext += short_char((unsigned char)stripped[i]) ? stripped[i] : '_';
    base = upper(base.empty() ? std::string("_") : base);
    ext = upper(ext);
    for (int n = 1;; n++) {
        std::string tail = "~" + std::to_string(n);
        // The base shrinks as the number grows: LONGFI~9 is followed by LONGF~10, still eight
        // characters.
        std::string alias = base.substr(0, 8 - tail.size()) + tail;
        if (!ext.empty())
            alias += "." + ext;
        if (!alias_taken(siblings, alias))
            return alias;
    }
}

static fs_entry new_entry(const std::string &name, const struct stat &st,
                          const std::vector<fs_entry> &siblings)
{
    fs_entry e;

    e.name = name;
    e.alias = make_alias(name, siblings);
    e.attrib = S_ISDIR(st.st_mode) ? ATTR_DIRECTORY : ATTR_ARCHIVE;
    e.write_time = fs_unix_to_file_time((int64_t)st.st_mtim.tv_sec);
    e.access_time = e.write_time;
    e.create_time = e.write_time;
    // fs_scan fills in the size right after adding the entry.
    e.size = 0;
    return e;
}

// Returns the stored list itself, not a copy. References to the list hold until fs_mount, but
// pointers to its entries only until a scan or rename changes that list.
std::vector<fs_entry> &fs_scan(const std::string &dir)
{
    std::vector<fs_entry> &entries = dirs[dir];
    std::vector<std::string> names;
    DIR *d = opendir(fs_host_path(dir).c_str());
    struct dirent *de;

    if (!d) {
        // A directory that can't be opened loses its records, aliases included.
        entries.clear();
        return entries;
    }
    while ((de = readdir(d)) != nullptr)
        if (strcmp(de->d_name, ".") != 0 && strcmp(de->d_name, "..") != 0)
            names.push_back(de->d_name);
    closedir(d);
    // binary_search below needs the order, and it makes alias numbers independent of the order in
    // which readdir delivers names.
    std::sort(names.begin(), names.end());
    // Vanished names go before new ones are added, so their aliases are free again.
    entries.erase(std::remove_if(entries.begin(), entries.end(),
                                 [&](const fs_entry &e) {
                                     return !std::binary_search(names.begin(), names.end(), e.name);
                                 }),
                  entries.end());
    for (const std::string &name : names) {
        struct stat st;
        auto known = std::find_if(entries.begin(), entries.end(),
                                  [&](const fs_entry &e) { return e.name == name; });
        // An entry that can't be examined, such as a dangling symbolic link, is not added.
        if (stat(fs_host_path(fs_join(dir, name)).c_str(), &st) != 0)
            continue;
        fs_entry *e = known == entries.end() ? nullptr : &*known;
        if (!e) {
            entries.push_back(new_entry(name, st, entries));
            e = &entries.back();
        }
        // For a known entry only the size follows the host; attributes and times stay as the
        // emulation set them.
        e->size = S_ISDIR(st.st_mode) ? 0 : (uint32_t)st.st_size;
    }
    return entries;
}

void fs_mount(const std::string &host_root)
{
    root = host_root;
    cwd.clear();
    dirs.clear();
    handles.clear();
}

fs_entry *fs_lookup(const std::string &dir, const std::string &component, bool long_names)
{
    std::vector<fs_entry> &entries = fs_scan(dir);

    if (long_names) {
        // Long names are tried over the whole directory before aliases, so a file really named
        // LONGFI~1 wins over another that has it as alias.
        for (fs_entry &e : entries)
            if (iequal(e.name, component))
                return &e;
        for (fs_entry &e : entries)
            if (iequal(e.alias, component))
                return &e;
        return nullptr;
    }
    // Without long names the component is cut to 8.3 first: "longfilename.text" looks for
    // LONGFILE.TEX and matches aliases only.
    std::string alias = fs_classic_name(component);
    if (alias.empty())
        return nullptr;
    for (fs_entry &e : entries)
        if (e.alias == alias)
            return &e;
    return nullptr;
}

static std::string join_parts(const std::vector<std::string> &parts)
{
    std::string out;

    for (const std::string &p : parts)
        out = fs_join(out, p);
    return out;
}

// Resolves everything but the last component, which comes back in leaf unchecked because it may be
// a new name or a pattern. The leaf is empty when the path ends in "." or ".." or names the root.
// On error dir and leaf stay empty.
fs_path fs_resolve(const char *dos_path, bool long_names)
{
    fs_path r = { 0, "", "" };
    std::string s(dos_path);
    std::vector<std::string> parts;
    size_t i = 0;

    if (s.size() >= 2 && s[1] == ':') {
        if (toupper((unsigned char)s[0]) != 'C') {
            r.error = DOSERR_INVALID_DRIVE;
            return r;
        }
        i = 2;
    }
    // A drive letter alone doesn't make a path absolute: "C:name" starts from the current
    // directory, as in DOS.
    if (i >= s.size() || (s[i] != '\\' && s[i] != '/'))
        parts = split(cwd, "/");
    std::vector<std::string> comps = split(s.substr(i), "\\/");
    for (size_t k = 0; k < comps.size(); k++) {
        const std::string &c = comps[k];
        if (c == ".")
            continue;
        if (c == "..") {
            // Going above the root is an error, not a stay at the root.
            if (parts.empty()) {
                r.error = DOSERR_PATH_NOT_FOUND;
                return r;
            }
            parts.pop_back();
            continue;
        }
        if (k + 1 == comps.size()) {
            r.leaf = c;
            break;
        }
        fs_entry *e = fs_lookup(join_parts(parts), c, long_names);
        if (!e || !(e->attrib & ATTR_DIRECTORY)) {
            r.error = DOSERR_PATH_NOT_FOUND;
            return r;
        }
        // The stored name replaces the spelling given, so aliases and other letter case lead to
        // the same key in dirs.
        parts.push_back(e->name);
    }
    r.dir = join_parts(parts);
    return r;
}

bool fs_target_dir(const fs_path &p, bool long_names, std::string *dir, int *error)
{
    if (p.error) {
        *error = p.error;
        return false;
    }
    // With no leaf the path already names a directory. *dir is written only on success and *error
    // only on failure.
    if (p.leaf.empty()) {
        *dir = p.dir;
        return true;
    }
    fs_entry *e = fs_lookup(p.dir, p.leaf, long_names);
    if (!e || !(e->attrib & ATTR_DIRECTORY)) {
        *error = DOSERR_PATH_NOT_FOUND;
        return false;
    }
    *dir = fs_join(p.dir, e->name);
    return true;
}

std::string fs_dos_path(const std::string &dir, const fs_entry *entry, bool short_form)
{
    std::vector<std::string> out;
    std::string walk;

    for (const std::string &name : split(dir, "/")) {
        fs_entry *e = fs_lookup(walk, name, true);
        // A component that is no longer found keeps the name it came with.
        out.push_back(e ? (short_form ? e->alias : e->name) : name);
        walk = fs_join(walk, name);
    }
    if (entry)
        out.push_back(short_form ? entry->alias : entry->name);
    std::string path = "C:\\";
    // The prefix already ends in a backslash, so the first part gets none and the root alone is
    // "C:\".
    for (size_t i = 0; i < out.size(); i++)
        path += (i ? "\\" : "") + out[i];
    return path;
}

std::string fs_cwd(void)
{
    return cwd;
}

void fs_set_cwd(const std::string &dir)
{
    cwd = dir;
}

bool fs_valid_long_name(const std::string &name)
{
    if (name.empty() || name == "." || name == "..")
        return false;
    for (unsigned char c : name)
        if (c < 0x20 || strchr("\\/:*?\"<>|", c))
            return false;
    // A name of dots and spaces alone is refused.
    return name.find_first_not_of(". ") != std::string::npos;
}

bool fs_has_wildcards(const std::string &s)
{
    return s.find_first_of("*?") != std::string::npos;
}

std::string fs_classic_name(const std::string &component)
{
    size_t dot = component.find('.');
    std::string base = component.substr(0, dot).substr(0, 8);
    std::string ext;

    // The extension ends at a second dot: "archive.tar.gz" gives ARCHIVE.TAR. If there is none,
    // the huge count is clipped by substr.
    if (dot != std::string::npos)
        ext = component.substr(dot + 1, component.find('.', dot + 1) - dot - 1).substr(0, 3);
    if (base.empty())
        return "";
    // Checked after the cut, so a bad character beyond the eighth does no harm. Wildcards fail
    // here too, and "" tells the caller that no name results.
    for (char c : base + ext)
        if (!short_char((unsigned char)c))
            return "";
    return upper(ext.empty() ? base : base + "." + ext);
}

/* The eleven characters of a name as a directory entry holds them; a star
 * fills the rest of its field with question marks. */
static std::string fcb_form(const std::string &s)
{
    std::string out(11, ' ');
    size_t i = 0;
    size_t k = 0;

    for (; i < s.size() && s[i] != '.'; i++) {
        if (k >= 8)
            continue;
        if (s[i] == '*')
            while (k < 8)
                out[k++] = '?';
        else
            out[k++] = (char)toupper((unsigned char)s[i]);
    }
    if (i < s.size())
        i++;
    for (k = 8; i < s.size() && s[i] != '.'; i++) {
        if (k >= 11)
            continue;
        if (s[i] == '*')
            while (k < 11)
                out[k++] = '?';
        else
            out[k++] = (char)toupper((unsigned char)s[i]);
    }
    return out;
}

bool fs_match_classic(const std::string &pattern, const fs_entry &e)
{
    std::string p = fcb_form(pattern);
    std::string n = fcb_form(e.alias);

    // A question mark also matches the padding, so "A?.TXT" finds A.TXT.
    for (size_t i = 0; i < 11; i++)
        if (p[i] != '?' && p[i] != n[i])
            return false;
    return true;
}

static bool glob(const char *p, const char *s)
{
    for (; *p; p++, s++) {
        if (*p == '*') {
            // Tries the rest of the pattern at each remaining position, the end included, so a
            // star can stand for nothing. This loop leaves only by returning.
            for (const char *t = s;; t++) {
                if (glob(p + 1, t))
                    return true;
                if (!*t)
                    return false;
            }
        }
        if (!*s)
            return false;
        if (*p != '?' && toupper((unsigned char)*p) != toupper((unsigned char)*s))
            return false;
    }
    return *s == 0;
}

/* A name without a dot also matches as if it ended in one, so that *.*
 * finds it, as Windows does. */
static bool glob_name(const std::string &pattern, const std::string &name)
{
    if (glob(pattern.c_str(), name.c_str()))
        return true;
    return name.find('.') == std::string::npos && glob(pattern.c_str(), (name + ".").c_str());
}

bool fs_match_long(const std::string &pattern, const fs_entry &e)
{
    // The alias counts as well, so "*.htm" finds page.html through PAGE~1.HTM.
    return glob_name(pattern, e.name) || glob_name(pattern, e.alias);
}

bool fs_attrib_allowed(uint8_t attrib, uint8_t allowed, uint8_t required)
{
    // Hidden, system, volume and directory entries show up only if the caller allows them; other
    // bits never exclude an entry. All bits in required must be set.
    uint8_t special = attrib & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_VOLUME | ATTR_DIRECTORY);

    if (special & ~allowed)
        return false;
    return (attrib & required) == required;
}

static fs_entry *exact_entry(const std::string &dir, const std::string &name)
{
    for (fs_entry &e : fs_scan(dir))
        if (e.name == name)
            return &e;
    return nullptr;
}

fs_entry *fs_create(const std::string &dir, const std::string &name, bool directory, uint8_t attrib)
{
    std::string host = fs_host_path(fs_join(dir, name));
    fs_entry *e;

    if (directory) {
        if (mkdir(host.c_str(), 0777) != 0)
            return nullptr;
    } else {
        // O_EXCL makes an existing file a failure instead of opening it.
        int fd = open(host.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0666);
        if (fd < 0)
            return nullptr;
        close(fd);
    }
    // The scan inside registers the new entry and gives it its alias.
    e = exact_entry(dir, name);
    if (!e)
        return nullptr;
    // A directory ignores the attributes passed in; a file keeps those under the mask and always
    // gets the archive bit.
    e->attrib = directory ? (uint8_t)ATTR_DIRECTORY : (uint8_t)((attrib & 0x27) | ATTR_ARCHIVE);
    e->create_time = e->access_time = e->write_time = fs_now();
    return e;
}

bool fs_rename(const std::string &from_dir, const fs_entry &from, const std::string &to_dir,
               const std::string &to_name)
{
    // A copy is needed because from may refer to a record in the list that is erased from below.
    fs_entry kept = from;
    fs_entry *e;

    if (rename(fs_host_path(fs_join(from_dir, from.name)).c_str(),
               fs_host_path(fs_join(to_dir, to_name)).c_str()) != 0)
        return false;
    std::vector<fs_entry> &old_entries = dirs[from_dir];
    // Dropped by hand, since exact_entry scans only the target directory.
    old_entries.erase(std::remove_if(old_entries.begin(), old_entries.end(),
                                     [&](const fs_entry &x) { return x.name == kept.name; }),
                      old_entries.end());
    e = exact_entry(to_dir, to_name);
    if (!e)
        return false;
    // Attributes and times move with the entry; the alias doesn't, as the scan makes one to suit
    // the new name.
    e->attrib = kept.attrib;
    e->create_time = kept.create_time;
    e->access_time = kept.access_time;
    e->write_time = kept.write_time;
    return true;
}

bool fs_remove(const std::string &dir, const fs_entry &e)
{
    std::string host = fs_host_path(fs_join(dir, e.name));

    // The record stays in dirs until the next scan. rmdir refuses a directory that still has
    // entries.
    return (e.attrib & ATTR_DIRECTORY ? rmdir(host.c_str()) : unlink(host.c_str())) == 0;
}

bool fs_truncate(const std::string &dir, const fs_entry &e)
{
    return truncate(fs_host_path(fs_join(dir, e.name)).c_str(), 0) == 0;
}

int fs_open_handle(const std::string &host_path)
{
    // The lowest free number is used, as DOS does; -1 means that all are taken.
    for (int h = FIRST_HANDLE; h < HANDLE_LIMIT; h++) {
        if (handles.count(h))
            continue;
        handles[h] = host_path;
        return h;
    }
    return -1;
}

bool fs_close_handle(int handle)
{
    // False for a handle that isn't open, so closing twice is noticed.
    return handles.erase(handle) == 1;
}

int fs_handle_count(void)
{
    return (int)handles.size();
}

void fs_close_all_handles(void)
{
    handles.clear();
}

int dos_error_errno(int code)
{
    switch (code) {
    case DOSERR_FILE_NOT_FOUND:
    case DOSERR_PATH_NOT_FOUND:
    case DOSERR_INVALID_DRIVE:
    case DOSERR_NO_MORE_FILES:
        return DOS_ENOENT;
    case DOSERR_TOO_MANY_OPEN:
        return DOS_EMFILE;
    case DOSERR_INVALID_HANDLE:
        return DOS_EBADF;
    case 7:
    case 8:
    case 9:
        return DOS_ENOMEM;
    case DOSERR_NOT_SAME_DEVICE:
        return DOS_EXDEV;
    case DOSERR_FILE_EXISTS:
        return DOS_EEXIST;
    default:
        // Access denied, the current directory and the range 13h to 24h share one errno; codes not
        // matched here or above end as EINVAL.
        if (code == DOSERR_ACCESS_DENIED || code == DOSERR_CURRENT_DIRECTORY ||
            (code >= 0x13 && code <= 0x24))
            return DOS_EACCES;
        return DOS_EINVAL;
    }
}

int fail_dos(int code)
{
    _doserrno = code;
    emu_errno = dos_error_errno(code);
    // The fixed -1 lets a runtime call set both error variables and return its failure value in
    // one statement.
    return -1;
}

// CPU quotas of the control groups, cgroup v2 and v1, as the kernel
// shows them in files.
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "cpu_quota.h"

#define PATH_BYTES 4096
#define MOUNT_FIELDS 64

// A piece of a line: not NUL-terminated.
struct text_span {
    const char *at;
    size_t len;
};

// What a line of mountinfo tells of one mount.
struct mount_entry {
    text_span root;    // the folder of its hierarchy that is mounted
    text_span point;   // where it is mounted
    text_span type;
    text_span options; // the file system's own options
};

// Returns the file root/path as a NUL-terminated text on the heap, or null.
static char *read_text(const char *root, const char *path)
{
    char full[PATH_BYTES];
    if (snprintf(full, sizeof full, "%s/%s", root, path) >= (int)sizeof full)
        return 0;
    int fd = open(full, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    size_t cap = 4096, len = 0;
    char *text = (char *)malloc(cap);
    ssize_t got = 1;
    while (text && got > 0) {
        if (len + 1 == cap) {
            char *grown = (char *)realloc(text, cap *= 2);
            if (!grown)
                free(text);
            text = grown;
            continue;
        }
        got = read(fd, text + len, cap - 1 - len);
        len += got > 0 ? (size_t)got : 0;
    }
    close(fd);
    if (got < 0) {
        free(text);
        return 0;
    }
    if (text)
        text[len] = '\0';
    return text;
}

static int span_is(text_span s, const char *word)
{
    return s.len == strlen(word) && memcmp(s.at, word, s.len) == 0;
}

// Nonzero when the comma-separated list holds `word` as one of its items.
static int has_item(text_span list, const char *word)
{
    const char *end = list.at + list.len;
    for (const char *p = list.at; p < end;) {
        const char *comma = (const char *)memchr(p, ',', (size_t)(end - p));
        const char *stop = comma ? comma : end;
        if (span_is(text_span{ p, (size_t)(stop - p) }, word))
            return 1;
        p = stop + 1;
    }
    return 0;
}

// The line that begins at `line`, without its newline.
static text_span line_at(const char *line)
{
    const char *end = strchr(line, '\n');
    return text_span{ line, end ? (size_t)(end - line) : strlen(line) };
}

// Splits a line at `sep` into at most `most` pieces; returns their count.
static int split(text_span line, char sep, text_span *pieces, int most)
{
    int n = 0;
    const char *end = line.at + line.len;
    for (const char *p = line.at; p <= end && n < most;) {
        const char *stop = (const char *)memchr(p, sep, (size_t)(end - p));
        stop = stop ? stop : end;
        pieces[n++] = text_span{ p, (size_t)(stop - p) };
        p = stop + 1;
    }
    return n;
}

// Reads a line of mountinfo: "id parent dev root point options [tags] -
// type source super-options". Returns 0 when it has that form.
static int read_mount(text_span line, mount_entry *m)
{
    text_span f[MOUNT_FIELDS];
    int n = split(line, ' ', f, MOUNT_FIELDS);
    for (int dash = 6; dash + 3 < n; dash++) {
        if (!span_is(f[dash], "-"))
            continue;
        *m = mount_entry{ f[3], f[4], f[dash + 1], f[dash + 3] };
        return 0;
    }
    return 1;
}

// The group of the process, from /proc/self/cgroup's lines
// "id:controllers:path": in the v2 hierarchy ("0::path"), or else in the
// v1 hierarchy of the cpu controller. Returns 0 with it in *path.
static int group_of(const char *groups, int v2, text_span *path)
{
    for (const char *at = groups; *at;) {
        text_span line = line_at(at);
        text_span f[3];
        if (split(line, ':', f, 3) == 3) {
            int is_v2 = span_is(f[0], "0") && f[1].len == 0;
            if (v2 ? is_v2 : !is_v2 && has_item(f[1], "cpu")) {
                *path = f[2];
                return 0;
            }
        }
        at = line.at + line.len + (line.at[line.len] == '\n');
    }
    return 1;
}

// The CPUs that quota over period allow, rounded up; 0 for no limit.
static int cores_of(long long quota, long long period)
{
    if (quota <= 0 || period <= 0)
        return 0;
    long long cores = (quota + period - 1) / period;
    return cores > 4096 ? 4096 : (int)cores;
}

// The number that `text` begins with, or -1.
static long long number_at(const char *text)
{
    char *end;
    long long n = text ? strtoll(text, &end, 10) : -1;
    return text && end != text ? n : -1;
}

// The CPUs that the quota of the group in folder `dir` allows; 0 for none.
static int quota_of_group(const char *root, const char *dir, int v2)
{
    char path[PATH_BYTES];
    snprintf(path, sizeof path, "%s/%s", dir, v2 ? "cpu.max" : "cpu.cfs_quota_us");
    char *quota = read_text(root, path);
    if (v2) {
        const char *space = quota ? strchr(quota, ' ') : 0;
        int cores = space ? cores_of(number_at(quota), number_at(space + 1)) : 0;
        free(quota);
        return cores;
    }
    snprintf(path, sizeof path, "%s/%s", dir, "cpu.cfs_period_us");
    char *period = read_text(root, path);
    int cores = cores_of(number_at(quota), number_at(period));
    free(quota);
    free(period);
    return cores;
}

// The lesser of two limits, where 0 is none.
static int tighter(int a, int b)
{
    return a == 0 || (b != 0 && b < a) ? b : a;
}

// The tightest quota of the process's group in the mount `m` and of the
// groups above it, up to the mount's own folder; 0 for none.
static int quota_in_mount(const char *root, const mount_entry *m, const char *groups)
{
    int v2 = span_is(m->type, "cgroup2");
    if (!v2 && !(span_is(m->type, "cgroup") && has_item(m->options, "cpu")))
        return 0;
    text_span group;
    if (group_of(groups, v2, &group))
        return 0;
    // The mount shows its hierarchy from m->root down: the group's path
    // below that.
    if (!span_is(m->root, "/")) {
        if (group.len < m->root.len || memcmp(group.at, m->root.at, m->root.len) != 0 ||
            (group.len > m->root.len && group.at[m->root.len] != '/'))
            return 0;
        group.at += m->root.len;
        group.len -= m->root.len;
    }
    char dir[PATH_BYTES];
    if (m->point.len == 0 || snprintf(dir, sizeof dir, "%.*s%.*s", (int)m->point.len, m->point.at, (int)group.len,
                 group.at) >= (int)sizeof dir)
        return 0;
    int limit = 0;
    for (size_t len = strlen(dir); len >= m->point.len; len--) {
        if (dir[len] != '\0' && dir[len] != '/')
            continue;
        dir[len] = '\0';
        limit = tighter(limit, quota_of_group(root, dir, v2));
    }
    return limit;
}

int cpu_quota_cores(const char *root)
{
    char *mounts = read_text(root, "proc/self/mountinfo");
    char *groups = read_text(root, "proc/self/cgroup");
    int limit = 0;
    for (const char *at = mounts && groups ? mounts : ""; *at;) {
        text_span line = line_at(at);
        mount_entry m;
        if (read_mount(line, &m) == 0)
            limit = tighter(limit, quota_in_mount(root, &m, groups));
        at = line.at + line.len + (line.at[line.len] == '\n');
    }
    free(mounts);
    free(groups);
    return limit;
}

// The CPU quota of the process's control groups, read from a folder of
// fixture files laid out as /proc and /sys show them.
#include <gtest/gtest.h>

#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "cpu_quota.h"

namespace {

// A file under the fixture's root; a path ending in "cpu.cfs" stands for
// v1's two files, cpu.cfs_quota_us and cpu.cfs_period_us, and its text
// for their numbers, "QUOTA PERIOD".
struct fixture_file {
    const char *path;
    const char *text;
};

struct quota_case {
    const char *name;
    std::vector<fixture_file> files;
    int want;
};

// A v1 cpu controller mounted alone, the process in group /app.
const char *V1_MOUNTS =
    "25 1 0:22 / /sys rw - sysfs sysfs rw\n"
    "36 25 0:32 / /sys/fs/cgroup rw - tmpfs tmpfs rw,mode=755\n"
    "37 36 0:33 / /sys/fs/cgroup/cpu rw,relatime shared:9 - cgroup cgroup rw,cpu\n"
    "38 36 0:34 / /sys/fs/cgroup/cpuset rw,relatime - cgroup cgroup rw,cpuset\n";
const char *V1_GROUPS = "3:cpuset:/app\n2:cpuacct:/\n1:cpu:/app\n0::/\n";

// cgroup v2 alone, the process in /box/job.
const char *V2_MOUNTS = "30 25 0:26 / /sys/fs/cgroup rw,nosuid - cgroup2 cgroup2 rw,nsdelegate\n";
const char *V2_GROUPS = "0::/box/job\n";

const std::vector<quota_case> CASES = {
    { "v1-two-cpus",
      { { "proc/self/mountinfo", V1_MOUNTS }, { "proc/self/cgroup", V1_GROUPS },
        { "sys/fs/cgroup/cpu/app/cpu.cfs", "200000 100000" } },
      2 },
    { "v1-rounded-up",
      { { "proc/self/mountinfo", V1_MOUNTS }, { "proc/self/cgroup", V1_GROUPS },
        { "sys/fs/cgroup/cpu/app/cpu.cfs", "150000 100000" } },
      2 },
    { "v1-no-quota",
      { { "proc/self/mountinfo", V1_MOUNTS }, { "proc/self/cgroup", V1_GROUPS },
        { "sys/fs/cgroup/cpu/app/cpu.cfs", "-1 100000" } },
      0 },
    // A quota on the group above limits the process too, not one of another group.
    { "v1-quota-above",
      { { "proc/self/mountinfo", V1_MOUNTS }, { "proc/self/cgroup", V1_GROUPS },
        { "sys/fs/cgroup/cpu/app/cpu.cfs", "-1 100000" },
        { "sys/fs/cgroup/cpu/cpu.cfs", "300000 100000" },
        { "sys/fs/cgroup/cpu/other/cpu.cfs", "100000 100000" } },
      3 },
    // cpuset is not cpu: its folder's files are not read.
    { "v1-cpuset-is-no-cpu",
      { { "proc/self/mountinfo", V1_MOUNTS }, { "proc/self/cgroup", V1_GROUPS },
        { "sys/fs/cgroup/cpuset/app/cpu.cfs", "100000 100000" } },
      0 },
    // Mounted with cpuacct; the group's path seen from the mount's root
    // (a container's), whose folder is the mount point itself.
    { "v1-joined-controllers-container-root",
      { { "proc/self/mountinfo",
          "40 36 0:35 /docker/abc /sys/fs/cgroup/cpu,cpuacct ro - cgroup cgroup rw,cpu,cpuacct\n" },
        { "proc/self/cgroup", "4:cpu,cpuacct:/docker/abc\n" },
        { "sys/fs/cgroup/cpu,cpuacct/cpu.cfs", "400000 100000" } },
      4 },
    { "v2-two-cpus",
      { { "proc/self/mountinfo", V2_MOUNTS }, { "proc/self/cgroup", V2_GROUPS },
        { "sys/fs/cgroup/box/job/cpu.max", "200000 100000\n" } },
      2 },
    { "v2-at-least-one",
      { { "proc/self/mountinfo", V2_MOUNTS }, { "proc/self/cgroup", V2_GROUPS },
        { "sys/fs/cgroup/box/job/cpu.max", "5000 100000\n" } },
      1 },
    { "v2-max-is-no-quota",
      { { "proc/self/mountinfo", V2_MOUNTS }, { "proc/self/cgroup", V2_GROUPS },
        { "sys/fs/cgroup/box/job/cpu.max", "max 100000\n" } },
      0 },
    { "v2-tightest-on-the-way-up",
      { { "proc/self/mountinfo", V2_MOUNTS }, { "proc/self/cgroup", V2_GROUPS },
        { "sys/fs/cgroup/box/job/cpu.max", "800000 100000\n" },
        { "sys/fs/cgroup/box/cpu.max", "250000 100000\n" } },
      3 },
    // Both hierarchies, as this machine mounts them: the tighter quota wins.
    { "v1-and-v2",
      { { "proc/self/mountinfo",
          "37 36 0:33 / /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n"
          "46 36 0:42 / /sys/fs/cgroup/unified rw - cgroup2 cgroup2 rw\n" },
        { "proc/self/cgroup", "1:cpu:/a\n0::/b\n" },
        { "sys/fs/cgroup/cpu/a/cpu.cfs", "600000 100000" },
        { "sys/fs/cgroup/unified/b/cpu.max", "500000 100000\n" } },
      5 },
    // What cannot be read limits nothing.
    { "nothing-to-read", {}, 0 },
    { "group-outside-the-mount",
      { { "proc/self/mountinfo",
          "40 36 0:35 /docker/abc /sys/fs/cgroup/cpu rw - cgroup cgroup rw,cpu\n" },
        { "proc/self/cgroup", "1:cpu:/docker/abc2\n" },
        { "sys/fs/cgroup/cpu/cpu.cfs", "100000 100000" },
        { "sys/fs/cgroup/cpu2/cpu.cfs", "100000 100000" } },
      0 },
    { "unreadable-numbers",
      { { "proc/self/mountinfo", V1_MOUNTS }, { "proc/self/cgroup", V1_GROUPS },
        { "sys/fs/cgroup/cpu/app/cpu.cfs", "lots 0" } },
      0 },
};

// Makes every folder on the way to root/path.
void make_parents(const std::string &root, const std::string &path)
{
    for (size_t slash = path.find('/'); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir((root + "/" + path.substr(0, slash)).c_str(), 0755);
}

void write_file(const std::string &path, const std::string &text)
{
    FILE *fp = fopen(path.c_str(), "w");
    EXPECT_NE(fp, nullptr) << path;
    if (fp) {
        fputs(text.c_str(), fp);
        fclose(fp);
    }
}

std::string make_fixture(const quota_case &c)
{
    char tmpl[] = "/tmp/trovane-quota-XXXXXX";
    std::string root = mkdtemp(tmpl);
    for (const fixture_file &f : c.files) {
        make_parents(root, f.path);
        std::string path = root + "/" + f.path, text = f.text;
        size_t v1 = path.size() - 3;
        if (path.compare(v1, 3, "cfs") != 0) {
            write_file(path, text);
            continue;
        }
        size_t space = text.find(' ');
        write_file(path + "_quota_us", text.substr(0, space) + "\n");
        write_file(path + "_period_us", text.substr(space + 1) + "\n");
    }
    return root;
}

TEST(CpuQuota, FromFixtures)
{
    for (const quota_case &c : CASES) {
        std::string root = make_fixture(c);
        EXPECT_EQ(cpu_quota_cores(root.c_str()), c.want) << c.name;
        std::string rm = "rm -rf '" + root + "'";
        EXPECT_EQ(system(rm.c_str()), 0);
    }
}

// A long mountinfo, as in a container with many mounts, is read whole.
TEST(CpuQuota, LongMountTable)
{
    std::string mounts;
    for (int i = 0; i < 2000; i++)
        mounts += "100 1 0:99 / /mnt/m" + std::to_string(i) + " rw - tmpfs tmpfs rw\n";
    mounts += V2_MOUNTS;
    quota_case c = { "long", { { "proc/self/mountinfo", mounts.c_str() },
                               { "proc/self/cgroup", V2_GROUPS },
                               { "sys/fs/cgroup/box/job/cpu.max", "200000 100000\n" } }, 2 };
    std::string root = make_fixture(c);
    EXPECT_EQ(cpu_quota_cores(root.c_str()), 2);
    std::string rm = "rm -rf '" + root + "'";
    EXPECT_EQ(system(rm.c_str()), 0);
}

}  // namespace

// The CPU time that the control groups of the process allow it.
#ifndef TROVANE_CPU_QUOTA_H
#define TROVANE_CPU_QUOTA_H

// The CPUs that the quotas of this process's control groups and of the
// groups above them allow it, quota over period rounded up, at least 1; 0
// when no quota limits it or none can be read. Reads the files under
// `root` ("/" on the running system, a folder of fixtures in the tests):
// proc/self/cgroup and proc/self/mountinfo, which tell the groups and
// where they are mounted, then cgroup v2's cpu.max and v1's
// cpu.cfs_quota_us and cpu.cfs_period_us.
int cpu_quota_cores(const char *root);

#endif

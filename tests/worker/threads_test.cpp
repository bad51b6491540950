/*
 * Checks how a requested thread count is read and how a cgroup CPU quota becomes a number of CPUs,
 * with -1 as the result wherever there is no usable value.
 */
#include <gtest/gtest.h>

#include "tests/worker/sandbox.h"
#include "worker/threads.h"

TEST(Threads, AskedNumberIsTakenOnlyInRange) {
    struct Case {
        const char* value;
        int threads;
    } cases[] = {
        { nullptr, -1 }, { "", -1 }, { "4", 4 }, { "1", 1 }, { "64", 64 },
        { "0", -1 }, { "-2", -1 }, { "65", -1 }, { "4x", -1 }, { "many", -1 }, { "99999999999999999999", -1 },
    };
    // Valid values run from 1 to 64, and the whole text must be the number: 4x is refused, not
    // read as 4, and a number too long for an integer gives -1 as well.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value ? c.value : "unset");
        EXPECT_EQ(threads_asked(c.value), c.threads);
    }
}

TEST(Threads, QuotaCountsAPartOfACpuWhole) {
    struct Case {
        const char* cpu_max;
        int cpus;
    } cases[] = {
        { "max 100000", -1 }, { "200000 100000", 2 }, { "150000 100000", 2 },
        { "50000 100000", 1 }, { "1000 1000\n", 1 }, { "", -1 }, { "0 100000", -1 },
    };
    // The text holds quota and period, and their quotient is rounded up: 150000 over 100000 is 1.5
    // and counts as 2.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cpu_max);
        EXPECT_EQ(quota_cpus(c.cpu_max), c.cpus);
    }
}

class CgroupQuota : public Sandbox {};

TEST_F(CgroupQuota, LowestOnTheWayUpHolds) {
    make_dir("a");
    make_dir("a/b");
    make_dir("a/b/c");
    write("cpu.max", "max 100000\n");
    write("a/cpu.max", "300000 100000\n");
    write("a/b/cpu.max", "max 100000\n");
    // The sandbox folder plays the cgroup root. The group itself has no cpu.max yet and its parent
    // says max, so the 3 comes from two levels up.
    EXPECT_EQ(cgroup_quota_cpus(dir, "/a/b/c"), 3);
    write("a/b/c/cpu.max", "120000 100000\n");
    // 120000 over 100000 rounds up to 2, which is below the 3 of a. Limits below the group asked
    // about do not count, so /a still gives 3.
    EXPECT_EQ(cgroup_quota_cpus(dir, "/a/b/c"), 2);
    EXPECT_EQ(cgroup_quota_cpus(dir, "/a"), 3);
    EXPECT_EQ(cgroup_quota_cpus(dir, "/"), -1);
    EXPECT_EQ(cgroup_quota_cpus(dir, "/gone"), -1);
}

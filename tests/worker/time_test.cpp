// TIME reports the date and time the file system kept, and says so where they differ from
// what was asked.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <sys/stat.h>

#include "tests/worker/ext4_image.h"
#include "tests/worker/sandbox.h"
#include "worker/ask.h"
#include "worker/time.h"

namespace {
using Words = std::vector<std::string>;
}

// Both files start at 2001-09-09 01:46:40 UTC, so one that TIME left alone can't pass for one set
// to now, 2020 or 2026.
class Time : public Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        write("a.txt", "a");
        write("b.txt", "b");
        set_mtime("a.txt", 1000000000);
        set_mtime("b.txt", 1000000000);
    }
    // Breaks the kept time down in the test's own time zone, so the checks hold only if the job
    // reads /D and /T in that zone too.
    struct tm local_mtime(const char* name) {
        time_t when = stat_of(name).st_mtime;
        struct tm tm;
        localtime_r(&when, &tm);
        return tm;
    }
};

TEST_F(Time, DateAndTimeAsGiven) {
    Outcome o = run({ "TIME", "*.txt", "/D:2026-12-24", "/T:18:30:15" });
    EXPECT_EQ(o.status, STATUS_DONE) << o.err;
    EXPECT_EQ(o.out, "set a.txt to 2026-12-24 18:30:15\nset b.txt to 2026-12-24 18:30:15\n2 files changed\n");
    struct tm tm = local_mtime("b.txt");
    EXPECT_EQ(std::vector<int>({ tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec }),
              std::vector<int>({ 2026, 12, 24, 18, 30, 15 }));
}

TEST_F(Time, MissingPartIsTakenFromNow) {
    time_t now = time(nullptr);
    struct tm today;
    localtime_r(&now, &today);

    EXPECT_EQ(run({ "TIME", "a.txt", "/T:06:07" }).status, STATUS_DONE);
    struct tm tm = local_mtime("a.txt");
    EXPECT_EQ(std::vector<int>({ tm.tm_hour, tm.tm_min, tm.tm_sec }), std::vector<int>({ 6, 7, 0 }));
    // Only the day is compared, and with GE, since midnight may pass between reading the clock and
    // the job. 366 days to a year keep the order over New Year: 2025-12-31 gives 364 + 366 * 125 =
    // 46114, 2026-01-01 gives 0 + 366 * 126 = 46116.
    EXPECT_GE(tm.tm_yday + 366 * tm.tm_year, today.tm_yday + 366 * today.tm_year);

    EXPECT_EQ(run({ "TIME", "a.txt", "/D:2001-01-02" }).status, STATUS_DONE);
    tm = local_mtime("a.txt");
    EXPECT_EQ(std::vector<int>({ tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday }), std::vector<int>({ 2001, 1, 2 }));

    EXPECT_EQ(run({ "TIME", "b.txt" }).status, STATUS_DONE);
    EXPECT_GE(stat_of("b.txt").st_mtime, now);
}

TEST_F(Time, FromTheMenuItAsksForDateAndTime) {
    struct Case {
        const char* name;
        Words args;
        const char* answers;
        std::vector<int> set;   // year, month, day, hour, minute; empty: now
    };
    // The cases share a.txt and run in order without a reset. "Enter for now" therefore starts
    // from the 2020-01-02 09:05 that the case before it left, and a job that changed nothing would
    // fail the check on the year.
    const Case cases[] = {
        { "both typed",             { "TIME", "a.txt", "/M" }, "2020-01-02\n10:11\n",             { 2020, 1, 2, 10, 11 } },
        { "a bad date asked again", { "TIME", "a.txt", "/M" }, "2020-13-01\n2020-01-02\n9:05\n", { 2020, 1, 2, 9, 5 } },
        { "Enter for now",          { "TIME", "a.txt", "/M" }, "\n\n",                             {} },
        { "a switch asks nothing",  { "TIME", "a.txt", "/M", "/T:06:07" }, "2020-01-02\n",         {} },
        { "not from the menu",      { "TIME", "a.txt" },       "2020-01-02\n10:11\n",             {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        time_t before = time(nullptr);
        Outcome o = call(c.args, c.answers);
        EXPECT_EQ(o.status, STATUS_DONE) << o.err;
        struct tm tm = local_mtime("a.txt");
        if (c.set.empty()) {
            // Answers that must go unread hold a 2020 date, so that year would show that a
            // question was asked after all. With /T:06:07, the one case of four arguments, the
            // time may lie earlier today than the job's start, so its hour is checked instead.
            EXPECT_NE(tm.tm_year + 1900, 2020);
            if (c.args.size() == 4) EXPECT_EQ(tm.tm_hour, 6);
            else EXPECT_GE(stat_of("a.txt").st_mtime, before);
        } else {
            EXPECT_EQ(std::vector<int>({ tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min }), c.set);
        }
    }
    // One bad date and then no more input: the last question is still the one for the date, so the
    // time was not asked.
    call({ "TIME", "a.txt", "/M" }, "x\n");
    EXPECT_EQ(ask_last_question(), "New date (YYYY-MM-DD, Enter for today): ");
}

TEST(TimeKeptWords, RangeEndsAndRounding) {
    struct Case {
        const char* name;
        time_t asked;
        struct timespec kept;
        std::string said;
    };
    constexpr time_t ASKED = 1577880000;   // 2020-01-01 12:00:00 UTC
    // The ends of a signed 32-bit count of seconds: 2038-01-19 03:14:07 and 1901-12-13 20:45:52
    // UTC.
    constexpr time_t LATEST = 2147483647, EARLIEST = -2147483648LL;
    // One second off in either direction is rounding; kept far below or far above what was asked
    // is an end of the range. 253402300799 is 9999-12-31 23:59:59 UTC, kept as LATEST, and
    // -2208988800 is 1900-01-01 00:00:00 UTC, kept as EARLIEST.
    const Case cases[] = {
        { "kept as asked",                ASKED,             { ASKED, 0 },          ""                                       },
        { "two seconds kept, one down",   ASKED + 1,         { ASKED, 0 },          ", as near as this file system keeps"    },
        { "two seconds kept, one up",     ASKED - 1,         { ASKED, 0 },          ", as near as this file system keeps"    },
        { "past the latest",              253402300799,      { LATEST, 0 },         ", the latest this file system keeps"    },
        { "before the earliest",          -2208988800,       { EARLIEST, 0 },       ", the earliest this file system keeps"  },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(time_kept_words(c.asked, c.kept), c.said);
    }
}

// The dates an ext4 file system keeps end in the year 2446 (2038 with small inodes) and
// begin in 1901.
class TimeKept : public Sandbox {
protected:
    void fill() override {
        make_dir("seed");
        write("seed/f", "f");
        skip_reason = ext4_mount(path("seed"), {}, path("fs"), &image);
    }
    void TearDown() override {
        // Unmounted first: the mount point lies inside the sandbox, and a directory with something
        // mounted on it can't be removed.
        ext4_unmount(&image);
        Sandbox::TearDown();
    }
    std::string kept_text(const std::string& name) {
        time_t when = stat_of(name).st_mtime;
        struct tm tm;
        localtime_r(&when, &tm);
        char text[32];
        strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
        return text;
    }
    Ext4Image image;
    std::string skip_reason;
};

TEST_F(TimeKept, PastTheRangeTheLineSaysWhatWasKept) {
    if (!skip_reason.empty()) GTEST_SKIP() << skip_reason;
    struct Case {
        const char* date;
        const char* said;
    };
    const Case cases[] = {
        { "/D:9999-12-31", ", the latest this file system keeps"   },
        { "/D:1900-01-01", ", the earliest this file system keeps" },
        { "/D:2020-01-02", ""                                      },
    };
    RunOptions in_image;
    in_image.cwd = "fs";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        Outcome outcome = run({ "TIME", "f", c.date, "/T:12:00:00" }, in_image);
        EXPECT_EQ(outcome.status, STATUS_DONE) << outcome.err;
        // The expected date is read back from the file, so the check holds whichever year the
        // image's inodes end at.
        EXPECT_EQ(outcome.out, "set f to " + kept_text("fs/f") + c.said + "\n1 file changed\n");
        // what the file system kept is no date that was asked, but the one in its range
        bool in_range = c.said[0] == '\0';
        // c.date + 3 skips "/D:", so the last case compares with 2020-01-02 12:00:00. Comparing
        // two bools checks both ways: equal in range, different outside it.
        EXPECT_EQ(kept_text("fs/f") == std::string(c.date + 3) + " 12:00:00", in_range) << kept_text("fs/f");
    }
}

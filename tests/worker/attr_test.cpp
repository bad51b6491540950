#include <gtest/gtest.h>

#include <ctime>
#include <sys/stat.h>
#include <unistd.h>

#include "tests/worker/sandbox.h"
#include "worker/ask.h"
#include "worker/job.h"

namespace {
using Words = std::vector<std::string>;
}

class Attr : public Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        write("a.txt", "a", 0666);
        write("locked.txt", "l", 0444);
        write(".profile", "p");
        make_dir("docs");
    }
    mode_t mode(const char* name) { return stat_of(name).st_mode & 07777; }
};

TEST_F(Attr, ListsReadOnlyHiddenAndDirectory) {
    Outcome o = run({ "ATTR", "*", ".*" });
    EXPECT_EQ(o.status, STATUS_DONE);
    EXPECT_EQ(o.out, "---  a.txt\n--D  docs\nR--  locked.txt\n-H-  .profile\n4 files listed\n");
}

TEST_F(Attr, BareListsTheLinesAlone) {
    Outcome o = run({ "ATTR", "*", ".*", "/B" });
    EXPECT_EQ(o.status, STATUS_DONE);
    EXPECT_EQ(o.out, "---  a.txt\n--D  docs\nR--  locked.txt\n-H-  .profile\n");
    o = run({ "ATTR", "a.txt", "gone.txt", "+R", "/B" });
    EXPECT_EQ(o.status, STATUS_FAILED);
    EXPECT_EQ(o.out, "R--  a.txt\n");
    EXPECT_EQ(o.err, "gone.txt: no such file or directory\n");
}

TEST_F(Attr, PlusRTakesWritingFromAllMinusRGivesItToTheOwner) {
    Outcome o = run({ "ATTR", "a.txt", "+R" });
    EXPECT_EQ(o.status, STATUS_DONE);
    EXPECT_EQ(o.out, "R--  a.txt\n1 file changed\n");
    EXPECT_EQ(mode("a.txt"), 0444u);
    // the read-only flag is what DEL keeps, also for root
    EXPECT_EQ(run({ "DEL", "a.txt" }).status, STATUS_FAILED);

    o = run({ "ATTR", "-r", "a.txt", "locked.txt" });
    EXPECT_EQ(o.out, "---  a.txt\n---  locked.txt\n2 files changed\n");
    EXPECT_EQ(mode("a.txt"), 0644u);
    EXPECT_EQ(mode("locked.txt"), 0644u);
}

TEST_F(Attr, OtherLettersAreNotSupported) {
    struct Case {
        Words args;
        const char* err;
        const char* out;
    };
    const Case cases[] = {
        { { "ATTR", "a.txt", "+H" },       "attribute H is not supported on this system\n", "0 files changed, 1 failed\n" },
        { { "ATTR", "a.txt", "-s", "+A" }, "attribute S is not supported on this system\n"
                                           "attribute A is not supported on this system\n", "0 files changed, 2 failed\n" },
        // in the order typed
        { { "ATTR", "a.txt", "+S", "-A" }, "attribute S is not supported on this system\n"
                                           "attribute A is not supported on this system\n", "0 files changed, 2 failed\n" },
        // what is supported is still done
        { { "ATTR", "a.txt", "+R", "+H" }, "attribute H is not supported on this system\n", "R--  a.txt\n1 file changed, 1 failed\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        chmod(path("a.txt").c_str(), 0666);
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, STATUS_FAILED);
        EXPECT_EQ(o.err, c.err);
        EXPECT_EQ(o.out, c.out);
    }
}

// A link is taken as itself, named, found by a wildcard or met below with /S: what it
// leads to is never changed.
class Links : public Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        write("locked.txt", "l", 0444);
        make_dir("sub");
        ASSERT_EQ(symlink("locked.txt", path("l").c_str()), 0);
        ASSERT_EQ(symlink("nowhere", path("dang").c_str()), 0);
        ASSERT_EQ(symlink("../locked.txt", path("sub/l2").c_str()), 0);
    }
};

TEST_F(Links, AttrListsALinkAsItselfWithOrWithoutSubdirectories) {
    struct Case {
        Words args;
        const char* out;
    };
    const Case cases[] = {
        { { "ATTR", "l", "dang" }, "---  l\n---  dang\n2 files listed\n" },
        { { "ATTR", "*" },         "---  dang\n---  l\nR--  locked.txt\n--D  sub\n4 files listed\n" },
        { { "ATTR", "*", "/S" },   "---  dang\n---  l\nR--  locked.txt\n--D  sub\n---  sub/l2\n5 files listed\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(command_text(c.args));
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, STATUS_DONE) << o.err;
        EXPECT_EQ(o.out, c.out);
    }
    Outcome o = run({ "ATTR", "l", "-R" });
    EXPECT_EQ(o.err, "l: symbolic link, skipped\n");
    EXPECT_EQ(stat_of("locked.txt").st_mode & 07777, 0444u);
}

TEST_F(Links, TimeSetsALinkAsItselfWithOrWithoutSubdirectories) {
    const Words jobs[] = {
        { "TIME", "l", "dang", "/D:2001-01-02" },
        { "TIME", "*", "/D:2001-01-02" },
        { "TIME", "*", "/S", "/D:2001-01-02" },
    };
    for (const Words& job : jobs) {
        SCOPED_TRACE(command_text(job));
        for (const char* name : { "locked.txt", "l", "dang", "sub/l2" }) set_mtime(name, 1000000000);
        Outcome o = run(job);
        EXPECT_EQ(o.status, STATUS_DONE) << o.err;
        EXPECT_NE(stat_of("l").st_mtime, 1000000000);
        EXPECT_NE(stat_of("dang").st_mtime, 1000000000);
        EXPECT_EQ(stat_of("locked.txt").st_mtime, job[1] == "*" ? stat_of("l").st_mtime : 1000000000);
        EXPECT_EQ(stat_of("sub/l2").st_mtime != 1000000000, job.size() == 4 && job[2] == "/S");
    }
}

class Time : public Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        write("a.txt", "a");
        write("b.txt", "b");
        set_mtime("a.txt", 1000000000);
        set_mtime("b.txt", 1000000000);
    }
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
            EXPECT_NE(tm.tm_year + 1900, 2020);
            if (c.args.size() == 4) EXPECT_EQ(tm.tm_hour, 6);
            else EXPECT_GE(stat_of("a.txt").st_mtime, before);
        } else {
            EXPECT_EQ(std::vector<int>({ tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min }), c.set);
        }
    }
    call({ "TIME", "a.txt", "/M" }, "x\n");
    EXPECT_EQ(ask_last_question(), "New date (YYYY-MM-DD, Enter for today): ");
}

class Rename : public Sandbox {
protected:
    void fill() override {
        make_dir("src");
        write("src/one.txt", "1");
        write("src/two.txt", "2");
    }
};

TEST_F(Rename, NewNameMayRepeatTheDirectory) {
    struct Case {
        Words args;
        int status;
        Words names;   // in src afterwards
    };
    const Case cases[] = {
        { { "REN", "src/one.txt", "src/three.txt" },   STATUS_DONE,  { "three.txt", "two.txt" } },
        { { "REN", "src/one.txt", "three.txt" },       STATUS_DONE,  { "three.txt", "two.txt" } },
        { { "REN", "src/*.txt", "./src/*.bak" },       STATUS_DONE,  { "one.bak", "two.bak" } },
        { { "REN", "src/one.txt", "other/three.txt" }, STATUS_USAGE, { "one.txt", "two.txt" } },
        { { "REN", "src/one.txt", "src/" },            STATUS_FAILED, { "one.txt", "two.txt" } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.back());
        refill();
        make_dir("other");
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, c.status) << o.err;
        EXPECT_EQ(names("src"), c.names);
    }
}

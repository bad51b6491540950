// TIME reports the date and time the file system kept, and says so where they differ from
// what was asked.
#include <gtest/gtest.h>

#include <ctime>
#include <string>
#include <sys/stat.h>

#include "tests/worker/ext4_image.h"
#include "tests/worker/sandbox.h"
#include "worker/time.h"

TEST(TimeKeptWords, RangeEndsAndRounding) {
    struct Case {
        const char* name;
        time_t asked;
        struct timespec kept;
        std::string said;
    };
    constexpr time_t ASKED = 1577880000;   // 2020-01-01 12:00:00 UTC
    // The ends of a signed 32-bit count of seconds, which reach from December 1901 to January
    // 2038.
    constexpr time_t LATEST = 2147483647, EARLIEST = -2147483648LL;
    // A gap of one second in either direction is put down to rounding. The far cases ask for the
    // end of 9999 and the start of 1900, and there the side on which the kept time falls short
    // picks the wording.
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
        // An empty reason means that the image is mounted at fs with the seed file in it.
        // Otherwise the reason is kept for the test body, which skips with it.
        skip_reason = ext4_mount(path("seed"), {}, path("fs"), &image);
    }
    void TearDown() override {
        // The mount lies inside the sandbox, so it goes before the base class tears down. This
        // also runs after a skipped test, so ext4_unmount has to accept an image that was not
        // mounted.
        ext4_unmount(&image);
        Sandbox::TearDown();
    }
    // Reads the time back from the file and writes it as local time, the form expected in the
    // job's output. The job and this process must therefore agree on the time zone.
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
    // The job runs inside the mounted image and calls the file f, while the test's own helpers
    // reach it from the sandbox root as fs/f.
    in_image.cwd = "fs";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.date);
        Outcome outcome = run({ "TIME", "f", c.date, "/T:12:00:00" }, in_image);
        EXPECT_EQ(outcome.status, STATUS_DONE) << outcome.err;
        // The date in the line must be the one read back from the file, not the one asked for, so
        // the test needs no fixed end date and holds for small and large inodes.
        EXPECT_EQ(outcome.out, "set f to " + kept_text("fs/f") + c.said + "\n1 file changed\n");
        // what the file system kept is no date that was asked, but the one in its range
        bool in_range = c.said[0] == '\0';
        // Adding 3 skips the "/D:", so "/D:2020-01-02" is compared as "2020-01-02 12:00:00". The
        // two sides must agree in both directions: a date out of range that was kept exactly would
        // fail as well.
        EXPECT_EQ(kept_text("fs/f") == std::string(c.date + 3) + " 12:00:00", in_range) << kept_text("fs/f");
    }
}

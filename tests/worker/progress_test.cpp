/*
 * Checks the progress text against a table of byte counts and times, then runs a COPY with
 * standard error kept in a file and expects nothing there.
 */
#include <gtest/gtest.h>

#include "tests/worker/sandbox.h"
#include "worker/progress.h"

TEST(Progress, PercentBytesRateAndTimeLeft) {
    struct Case {
        long long done, all;
        double elapsed;
        const char* shown;
    };
    constexpr long long MiB = 1 << 20;
    // The rate is bytes done over seconds, and the time left is the remaining bytes over that
    // rate: 1000 of 3000 bytes in 10 s is 100 B/s, so 2000 / 100 = 20 s. At 0.0 and 0.1 s neither
    // is shown.
    const Case cases[] = {
        { 0,            2048 * MiB, 0.0,  "  0%  0 B of 2.0 GiB" },
        { 512 * MiB,    2048 * MiB, 0.1,  "  25%  512.0 MiB of 2.0 GiB" },
        { 512 * MiB,    2048 * MiB, 2.0,  "  25%  512.0 MiB of 2.0 GiB  256.0 MiB/s  0:06 left" },
        { 1000,         3000,       10.0, "  33%  1000 B of 2.9 KiB  100 B/s  0:20 left" },
        { 60 * MiB,     7260 * MiB, 6.0,  "  0%  60.0 MiB of 7.1 GiB  10.0 MiB/s  12:00 left" },
        { 10 * MiB,     36010 * MiB, 1.0, "  0%  10.0 MiB of 35.2 GiB  10.0 MiB/s  1:00:00 left" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(progress_figures(c.done, c.all, c.elapsed), c.shown);
    }
}

class ProgressLine : public Sandbox {};

// Standard error that is a file, as a log is, gets no progress line, however long the copy.
TEST_F(ProgressLine, NoneWhenStandardErrorIsAFile) {
    write("big.bin", std::string(size_t(PROGRESS_LEAST) + 1, 'x'));
    make_dir("d");
    Outcome o = run({ "COPY", "big.bin", "d", "/V" });
    EXPECT_EQ(o.status, STATUS_DONE);
    EXPECT_EQ(o.err, "");
}

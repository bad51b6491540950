// The output of every function as it reaches a full disk, a closed pipe or no descriptor at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/worker/sandbox.h"

class WriteErrors : public Sandbox {
protected:
    void fill() override {
        write("a.txt", "find me\nand find me again\n");
        write("b.txt", "b\n");
        // one line longer than a piece read at a time: LIST's road for long lines
        write("long.txt", std::string(300 << 10, 'x') + "\nfind\n");
    }
};

struct WriteCase {
    const char* name;
    std::vector<std::string> args;
    int status_on_pipe;   // the job's own status when its pipe has gone
};

// A missing name after the first file would add a line of its own to standard error if the
// job went on after its output failed.
const WriteCase write_cases[] = {
    { "LIST, lines as they are",  { "LIST", "a.txt", "missing.txt", "/P:0" },          0 },
    { "LIST, a long line",        { "LIST", "long.txt", "missing.txt", "/P:0" },       0 },
    { "SEARCH",                   { "SEARCH", "a.txt", "missing.txt", "/F:find" },     0 },
    { "SEARCH, a long line",      { "SEARCH", "long.txt", "missing.txt", "/F:x" },     0 },
    { "ATTR",                     { "ATTR", "a.txt", "missing.txt" },                  0 },
    { "ATTR, a failure before",   { "ATTR", "missing.txt", "a.txt" },                  1 },
    { "the closing count alone",  { "TIME", "b.txt" },                                 0 },
};

TEST_F(WriteErrors, AFullDiskStopsTheJobWithStatus2) {
    for (const WriteCase& c : write_cases) {
        SCOPED_TRACE(c.name);
        RunOptions options;
        options.output = OUTPUT_FULL;
        Outcome outcome = run(c.args, options);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err, c.status_on_pipe == 1 ? "missing.txt: no such file or directory\n"
                                                     "qv.exe: write error: no space left on device\n"
                                                   : "qv.exe: write error: no space left on device\n");
    }
}

TEST_F(WriteErrors, AClosedPipeEndsTheJobQuietlyWithItsStatusSoFar) {
    for (bool ignored : { true, false }) {
        for (const WriteCase& c : write_cases) {
            SCOPED_TRACE(std::string(c.name) + (ignored ? ", SIGPIPE ignored" : ", SIGPIPE as it comes"));
            RunOptions options;
            options.output = OUTPUT_PIPE_CLOSED;
            options.sigpipe_ignored = ignored;
            Outcome outcome = run(c.args, options);
            EXPECT_EQ(outcome.status, c.status_on_pipe);
            EXPECT_EQ(outcome.err, c.status_on_pipe == 1 ? "missing.txt: no such file or directory\n" : "");
        }
    }
}

TEST_F(WriteErrors, AnItemDoneIsDoneEvenWhenItsLineIsLost) {
    RunOptions options;
    options.output = OUTPUT_FULL;
    Outcome outcome = run({ "COPY", "a.txt", "c.txt" }, options);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(read("c.txt"), read("a.txt"));
    EXPECT_EQ(names(), (std::vector<std::string>{ "a.txt", "b.txt", "c.txt", "long.txt" }));
}

TEST_F(WriteErrors, AClosedStandardOutputIsAWriteErrorBeforeAnythingIsDone) {
    RunOptions options;
    options.closed = { 1 };
    Outcome outcome = run({ "DEL", "b.txt", "/Y" }, options);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "qv.exe: write error: bad file descriptor\n");
    EXPECT_TRUE(exists("b.txt"));
}

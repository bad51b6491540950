// The output of every function as it reaches a full disk, a closed pipe or no descriptor at all.
#include <gtest/gtest.h>

#include <csignal>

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
        make_dir("d");
        write("d/old.txt", "old\n");
    }
};

struct WriteCase {
    const char* name;
    std::vector<std::string> args;
    bool failed_before;   // a failure is said before the output is first written
};

// A missing name after the first file would add a line of its own to standard error if the
// job went on after its output failed; a function that looks at every operand before it does
// anything says it first.
const WriteCase write_cases[] = {
    { "LIST, lines as they are",  { "LIST", "a.txt", "missing.txt", "/P:0" },          false },
    { "LIST, a long line",        { "LIST", "long.txt", "missing.txt", "/P:0" },       false },
    { "SEARCH",                   { "SEARCH", "a.txt", "missing.txt", "/F:find" },     false },
    { "SEARCH, a long line",      { "SEARCH", "long.txt", "missing.txt", "/F:x" },     false },
    { "ATTR",                     { "ATTR", "a.txt", "missing.txt" },                  false },
    { "ATTR, a failure before",   { "ATTR", "missing.txt", "a.txt" },                  true },
    { "the closing count alone",  { "TIME", "b.txt" },                                 false },
    // these look at every operand before they do anything
    { "COPY",                     { "COPY", "a.txt", "missing.txt", "d" },             true },
    { "MOVE",                     { "MOVE", "a.txt", "missing.txt", "d" },             true },
    { "KILL",                     { "KILL", "d", "missing.txt", "/Y" },                true },
    { "REN",                      { "REN", "a.txt", "missing.txt", "c.txt" },          true },
    { "UP",                       { "UP", "d", "missing.txt", "/A" },                  true },
    { "DEL",                      { "DEL", "a.txt", "missing.txt", "/Y" },             false },
};

TEST_F(WriteErrors, AFullDiskStopsTheJobWithStatus2) {
    for (const WriteCase& c : write_cases) {
        SCOPED_TRACE(c.name);
        refill();
        RunOptions options;
        options.output = OUTPUT_FULL;
        Outcome outcome = run(c.args, options);
        EXPECT_EQ(outcome.status, 2);
        EXPECT_EQ(outcome.err, c.failed_before ? "missing.txt: no such file or directory\n"
                                                     "qv.exe: write error: no space left on device\n"
                                                   : "qv.exe: write error: no space left on device\n");
    }
}

TEST_F(WriteErrors, AClosedPipeEndsTheJobAsSigpipeEndsAProgram) {
    for (bool ignored : { true, false }) {
        for (const WriteCase& c : write_cases) {
            SCOPED_TRACE(std::string(c.name) + (ignored ? ", SIGPIPE ignored" : ", SIGPIPE as it comes"));
            refill();
            RunOptions options;
            options.output = OUTPUT_PIPE_CLOSED;
            options.sigpipe_ignored = ignored;
            Outcome outcome = run(c.args, options);
            EXPECT_EQ(outcome.status, 128 + SIGPIPE);
            EXPECT_EQ(outcome.err, c.failed_before ? "missing.txt: no such file or directory\n" : "");
        }
    }
}

// Files replaced on four threads go through temporary names; the reader that goes after the
// first line, as head -n 1 does, cuts the job short while some are being written.
TEST_F(WriteErrors, ACopyCutShortByItsReaderLeavesNoTemporaryFile) {
    constexpr int FILES = 2000;
    const std::string old_text = "old\n", new_text(16 << 10, 'n');
    make_dir("src");
    make_dir("t/src");
    char name[32];
    for (int i = 0; i < FILES; i++) {
        snprintf(name, sizeof name, "f%04d", i);
        write(std::string("src/") + name, new_text);
        write(std::string("t/src/") + name, old_text);
    }
    RunOptions options;
    options.output = OUTPUT_FIRST_LINE;
    options.env = { { "QV_THREADS", "4" } };
    Outcome outcome = run({ "COPY", "src", "t", "/Y" }, options);
    EXPECT_EQ(outcome.status, 128 + SIGPIPE);
    EXPECT_EQ(outcome.out, "copied src/f0000 to t/src/f0000");
    EXPECT_EQ(outcome.err, "");
    std::vector<std::string> left = names("t/src");
    EXPECT_EQ(left.size(), size_t(FILES));
    int replaced = 0;
    for (const std::string& file : left) {
        std::string text = read("t/src/" + file);
        EXPECT_TRUE(text == old_text || text == new_text) << file;
        replaced += text == new_text;
    }
    EXPECT_LT(replaced, FILES);
}

TEST_F(WriteErrors, AnItemDoneIsDoneEvenWhenItsLineIsLost) {
    RunOptions options;
    options.output = OUTPUT_FULL;
    Outcome outcome = run({ "COPY", "a.txt", "c.txt" }, options);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(read("c.txt"), read("a.txt"));
    EXPECT_EQ(names(), (std::vector<std::string>{ "a.txt", "b.txt", "c.txt", "d", "long.txt" }));
}

TEST_F(WriteErrors, AClosedStandardOutputIsAWriteErrorBeforeAnythingIsDone) {
    RunOptions options;
    options.closed = { 1 };
    Outcome outcome = run({ "DEL", "b.txt", "/Y" }, options);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.err, "qv.exe: write error: bad file descriptor\n");
    EXPECT_TRUE(exists("b.txt"));
}

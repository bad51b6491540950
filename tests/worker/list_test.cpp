#include <gtest/gtest.h>

#include <csignal>

#include "tests/worker/sandbox.h"
#include "worker/job.h"
#include "worker/list.h"

namespace {

using Words = std::vector<std::string>;

}  // namespace

class List : public Sandbox {};

TEST_F(List, FileCannotChangeTheTerminal) {
    // The literal is split after \x9b because a hex escape takes every hex digit that follows, and
    // would swallow the 31.
    write("evil.txt", "title\x1b]0;owned\x07\nclear\x1b[2J\r\nend\x9b" "31m\n");
    Outcome o = run({ "LIST", "evil.txt" });
    EXPECT_EQ(o.status, STATUS_DONE);
    // ESC shows as ^[ and BEL as ^G. Byte 0x9b is 0x80 + 0x1b, so it shows as M- before ^[. The CR
    // ahead of a newline is not shown.
    EXPECT_EQ(o.out, "----- evil.txt\ntitle^[]0;owned^G\nclear^[[2J\nendM-^[31m\n1 file listed\n");
    EXPECT_TRUE(harmless(o.out, false));
}

TEST_F(List, NamesAreShownSafelyToo) {
    write("a\x1b[31m.txt", "x\n");
    Outcome o = run({ "LIST", "*.txt" });
    EXPECT_EQ(o.out, "----- a^[[31m.txt\nx\n1 file listed\n");
}

TEST_F(List, NoPauseWithoutATerminal) {
    std::string text;
    for (int i = 1; i <= 100; i++) text += "line " + std::to_string(i) + "\n";
    write("long.txt", text);
    for (const char* paging : { "", "/P" }) {
        SCOPED_TRACE(paging);
        // With no paging the word is left out, since an empty string would be one more operand.
        Outcome o = run(paging[0] ? Words{ "LIST", "long.txt", paging } : Words{ "LIST", "long.txt" });
        EXPECT_EQ(o.out, "----- long.txt\n" + text + "1 file listed\n");
    }
}

// Bare, the files' text alone, as cat gives it: no name above a file, no closing count.
TEST_F(List, BareIsTheTextAlone) {
    write("a.txt", "alpha\nbeta\n");
    write("b.txt", "no newline at the end");
    write("c\x1b.txt", "bell\a\n");
    Outcome o = run({ "LIST", "a.txt", "*.txt", "/B" });
    EXPECT_EQ(o.status, STATUS_DONE);
    EXPECT_EQ(o.out, "alpha\nbeta\nalpha\nbeta\nno newline at the end\nbell^G\n");
    o = run({ "LIST", "a.txt", "gone.txt", "/B" });
    EXPECT_EQ(o.status, STATUS_FAILED);
    EXPECT_EQ(o.out, "alpha\nbeta\n");
    EXPECT_EQ(o.err, "gone.txt: no such file or directory\n");
}

// "-" is standard input, read in order among the files, from a pipe or from a file;
// ./- and -- - are a file named -.
TEST_F(List, ADashIsStandardInput) {
    write("a.txt", "alpha\n");
    write("-", "a file named dash\n");
    for (InputSource from : { INPUT_PIPE, INPUT_FILE }) {
        SCOPED_TRACE(from == INPUT_PIPE ? "a pipe" : "a file");
        RunOptions options;
        options.input_from = from;
        options.input = "one\ntwo\x1b\nno newline";
        Outcome o = run({ "LIST", "a.txt", "-", "a.txt", "-" }, options);
        EXPECT_EQ(o.status, STATUS_DONE) << o.err;
        // read to its end the first time, the input is empty the second
        EXPECT_EQ(o.out, "----- a.txt\nalpha\n----- (standard input)\none\ntwo^[\nno newline\n"
                         "----- a.txt\nalpha\n----- (standard input)\n4 files listed\n");
        EXPECT_EQ(run({ "LIST", "-", "/B" }, options).out, "one\ntwo^[\nno newline\n");
        EXPECT_EQ(run({ "LIST", "/B", "--", "-" }, options).out, "a file named dash\n");
        EXPECT_EQ(run({ "LIST", "./-" }, options).out, "----- ./-\na file named dash\n1 file listed\n");
    }
}

TEST_F(List, PrinterGetsTheBytes) {
    write("letter.txt", "Dear \x1b printer\n");
    make_dir("bin");
    // This lp saves its input to a file, where the test can read what was sent. The PATH below
    // keeps /usr/bin and /bin for the cat it calls.
    write("bin/lp", "#!/bin/sh\ncat > \"" + path("printed") + "\"\n", 0755);
    RunOptions options;
    options.env = { { "PATH", path("bin") + ":/usr/bin:/bin" } };
    Outcome o = run({ "LIST", "letter.txt", "/L" }, options);
    EXPECT_EQ(o.status, STATUS_DONE) << o.err;
    EXPECT_EQ(o.out, "printed letter.txt\n1 file printed\n");
    EXPECT_EQ(read("printed"), "Dear \x1b printer\n");

    options.env = { { "PATH", path("nothing") } };
    o = run({ "LIST", "letter.txt", "/L" }, options);
    EXPECT_EQ(o.status, STATUS_FAILED);
    EXPECT_EQ(o.err, "letter.txt: not printed: no print command (lp or lpr) on PATH\n");
}

// The worker ignores SIGXFSZ for itself alone: the print command starts with its default.
TEST_F(List, PrinterGetsTheSignalDispositionsTheWorkerWasGiven) {
    write("letter.txt", "Dear printer\n");
    make_dir("bin");
    write("bin/lp", "#!/bin/sh\ncat >/dev/null; grep SigIgn /proc/self/status > \"" + path("ignored") + "\"\n", 0755);
    RunOptions options;
    options.env = { { "PATH", path("bin") + ":/usr/bin:/bin" } };
    Outcome o = run({ "LIST", "letter.txt", "/L" }, options);
    ASSERT_EQ(o.status, STATUS_DONE) << o.err;
    unsigned long long ignored = std::stoull(read("ignored").substr(read("ignored").find(':') + 1), nullptr, 16);
    EXPECT_EQ(ignored & (1ull << (SIGXFSZ - 1)), 0u) << read("ignored");
}

class Print : public Sandbox {};

TEST_F(Print, CommandIsLpThenLpr) {
    for (const char* place : { "own", "first", "second" }) make_dir(place);
    write("second/lpr", "#!/bin/sh\n", 0755);
    write("first/lp", "#!/bin/sh\n", 0755);
    std::string found;
    // The name outranks the folder: lp in the later folder wins over lpr in the earlier one.
    EXPECT_EQ(find_print_command((path("second") + ":" + path("first")).c_str(), &found), 0);
    EXPECT_EQ(found, path("first/lp"));
    EXPECT_EQ(find_print_command(path("second").c_str(), &found), 0);
    EXPECT_EQ(found, path("second/lpr"));
    EXPECT_EQ(find_print_command(path("own").c_str(), &found), -1);
}

// A line of many megabytes is listed in parts: memory stays a few pieces, not the line, and
// its characters, tabs and CR show as they do in a short line.
TEST_F(List, MemoryDoesNotGrowWithTheLine) {
    // nine bytes that show as eight columns: the tab stops fall alike in every unit
    const std::string unit = "\xe2\x82\xac" "abcde\t", shown_unit = "\xe2\x82\xac" "abcde  ";
    std::string line, shown_line;
    // 12 MiB over 9 bytes makes 1398101 units. In each, the first character takes one column and
    // the letters five, so the tab adds two spaces to reach column 8.
    for (size_t i = 0; i < (12u << 20) / unit.size(); i++) {
        line += unit;
        shown_line += shown_unit;
    }
    write("a.txt", "hello\n");
    write("long.txt", line + "\x01\r\nnext\n");
    RunOptions options = held_memory_only();
    long small_kb = 0, big_kb = 0;
    EXPECT_EQ(reap(spawn({ "LIST", "a.txt" }, options), &small_kb), STATUS_DONE);
    EXPECT_EQ(reap(spawn({ "LIST", "long.txt" }, options), &big_kb), STATUS_DONE);
    // The short file's figure is taken off because the process needs that much for any listing.
    EXPECT_LT(big_kb - small_kb, 16 * 1024) << small_kb << " KB for a short line, " << big_kb << " KB for 12 MB";
    options.env.push_back({ "LC_ALL", "C.UTF-8" });
    Outcome o = run({ "LIST", "long.txt" }, options);
    // EXPECT_EQ would print both texts on a failure, megabytes each, so only the size is told.
    EXPECT_TRUE(o.out == "----- long.txt\n" + shown_line + "^A\nnext\n1 file listed\n") << o.out.size() << " bytes written";
}

/*
 * Checks what LIST and SEARCH put out, and that control bytes reach a terminal only in visible
 * form. The Escape test calls escape_text directly and judges the result by exact text and by
 * harmless(). The other tests write files into a sandbox, give a job its words through run(), or
 * through call() with the answers its prompts will get, and compare status and output.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "tests/worker/sandbox.h"
#include "worker/ask.h"
#include "worker/escape.h"
#include "worker/job.h"

namespace {

using Words = std::vector<std::string>;

// No byte that a terminal takes as a control, but the newline.
bool harmless(const std::string& text, bool utf8) {
    // The two modes differ above 0x7F. In Latin-1 the bytes 0x80 to 0x9F are controls by
    // themselves; in UTF-8 the same controls are spelled 0xC2 and then that byte, so a lone 0x9B
    // passes here and only the exact comparison in the test catches it.
    for (size_t i = 0; i < text.size(); i++) {
        unsigned char c = text[i];
        if ((c < 0x20 && c != '\n') || c == 0x7F) return false;
        if (!utf8 && c >= 0x80 && c < 0xA0) return false;
        if (utf8 && c == 0xC2 && i + 1 < text.size() && (unsigned char)text[i + 1] < 0xA0) return false;
    }
    return true;
}

}  // namespace

TEST(Escape, ControlBytesAreShownNotSent) {
    struct Case {
        const char* name;
        std::string text;
        bool utf8;
        std::string shown;
    };
    // The notation is ^ and the byte plus 0x40, so Esc 0x1B becomes ^[ (0x5B); M- stands for a
    // high bit taken off first, so 0x9B becomes M-^[. A tab turns into blanks up to the next
    // multiple of 8: after "ab" that is six. The NUL case gives its length, as the string would
    // otherwise end at the first byte.
    const Case cases[] = {
        { "Esc and a bell",           "a\x1b[2J\x07z",    false, "a^[[2J^Gz"     },
        { "DEL",                      "x\x7fy",           false, "x^?y"          },
        { "NUL and CR",               std::string("\0\r", 2), false, "^@^M"      },
        { "tab to the next stop",     "ab\tc",            false, "ab      c"     },
        { "C1 byte, Latin-1",         "\x9b" "2J",        false, "M-^[2J"        },
        { "Latin-1 letter stays",     "caf\xe9",          false, "caf\xe9"       },
        { "C1 in UTF-8",              "\xc2\x9b" "2J",    true,  "M-^[2J"        },
        { "UTF-8 letter stays",       "caf\xc3\xa9",      true,  "caf\xc3\xa9"   },
        { "a stray byte in UTF-8",    "\x9b\xff",         true,  "M-^[M-^?"      },
        { "overlong form in UTF-8",   "\xc0\x9b",         true,  "M-@M-^["       },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        escape_set_utf8(c.utf8);
        std::string out;
        escape_text(c.text, 0, &out);
        EXPECT_EQ(out, c.shown);
        EXPECT_TRUE(harmless(out, c.utf8));
    }
    // The mode outlives the call that sets it, so it is put back for the tests that run later in
    // this process.
    escape_set_utf8(false);
}

class List : public Sandbox {};

TEST_F(List, FileCannotChangeTheTerminal) {
    // The literal is split after \x9b because a hex escape takes every hex digit that follows,
    // here the 3 and the 1. The CR before a line end vanishes from the listing, while the CR in
    // the table above, with no newline after it, is shown as ^M.
    write("evil.txt", "title\x1b]0;owned\x07\nclear\x1b[2J\r\nend\x9b" "31m\n");
    Outcome o = run({ "LIST", "evil.txt" });
    EXPECT_EQ(o.status, STATUS_DONE);
    EXPECT_EQ(o.out, "----- evil.txt\ntitle^[]0;owned^G\nclear^[[2J\nendM-^[31m\n1 file listed\n");
    EXPECT_TRUE(harmless(o.out, false));
}

TEST_F(List, NamesAreShownSafelyToo) {
    // The pattern finds the file, so the raw Esc comes from the directory and not from the job's
    // words.
    write("a\x1b[31m.txt", "x\n");
    Outcome o = run({ "LIST", "*.txt" });
    EXPECT_EQ(o.out, "----- a^[[31m.txt\nx\n1 file listed\n");
}

TEST_F(List, PausesAfterEveryScreenful) {
    std::string text;
    for (int i = 1; i <= 100; i++) text += "line " + std::to_string(i) + "\n";
    write("long.txt", text);
    // the header and 22 lines fill 23 rows of 24; a key goes on, Q ends the file
    Outcome o = call({ "LIST", "long.txt", "/P" }, " q");
    // rfind with position 0 can match only at the start, so this tests for a prefix. The question
    // is kept in a variable of this process, so the check needs call() to run the job here and not
    // in a child.
    EXPECT_EQ(ask_last_question().rfind("-- More --", 0), 0u);
    EXPECT_NE(o.out.find("line 45\n"), std::string::npos);
    EXPECT_EQ(o.out.find("line 46\n"), std::string::npos);
    // without a key to wait for it lists on
    o = call({ "LIST", "long.txt", "/P" }, "");
    EXPECT_NE(o.out.find("line 100\n"), std::string::npos);
}

TEST_F(List, PrinterGetsTheBytes) {
    write("letter.txt", "Dear \x1b printer\n");
    make_dir("bin");
    write("bin/lp", "#!/bin/sh\ncat > \"" + path("printed") + "\"\n", 0755);
    RunOptions options;
    options.env = { { "PATH", path("bin") + ":/usr/bin:/bin" } };
    Outcome o = run({ "LIST", "letter.txt", "/L" }, options);
    EXPECT_EQ(o.status, STATUS_DONE) << o.err;
    EXPECT_EQ(o.out, "printed letter.txt\n1 file printed\n");
    // The Esc arrives unchanged: what goes to the printer is not put into the visible form used
    // for the terminal.
    EXPECT_EQ(read("printed"), "Dear \x1b printer\n");

    options.env = { { "PATH", path("nothing") } };
    o = run({ "LIST", "letter.txt", "/L" }, options);
    EXPECT_EQ(o.status, STATUS_FAILED);
    EXPECT_EQ(o.err, "letter.txt: not printed: no print command (lp or lpr) on PATH\n");
}

class Search : public Sandbox {
protected:
    void SetUp() override {
        Sandbox::SetUp();
        write("a.txt", "Hello world\nnothing here\nsay hello\r\n");
        write("none.txt", "quiet\n");
        // Twelve bytes counted by hand: 0x7F, ELF, two NULs, hello and the newline. The length
        // must follow any change to the text, and the split keeps the E out of the hex escape.
        write("b.bin", std::string("\x7f" "ELF\0\0hello\n", 12));
    }
};

TEST_F(Search, LinesCountsAndBinaryFiles) {
    struct Case {
        Words args;
        std::string out;
    };
    const Case cases[] = {
        { { "SEARCH", "*.txt", "/F:hello" },
          "a.txt:1: Hello world\na.txt:3: say hello\na.txt: 2 matching lines\n"
          "none.txt: 0 matching lines\n2 files searched, 2 lines found\n" },
        { { "SEARCH", "a.txt", "/C", "/F:Hello" },
          "a.txt:1: Hello world\na.txt: 1 matching line\n1 file searched, 1 line found\n" },
        { { "SEARCH", "b.bin", "/F:HELLO" },
          "b.bin: binary file matches\n1 file searched, 1 line found\n" },
        { { "SEARCH", "b.bin", "/F:absent" },
          "b.bin: 0 matching lines\n1 file searched, 0 lines found\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args[1] + " " + c.args.back());
        Outcome o = run(c.args);
        EXPECT_EQ(o.status, STATUS_DONE) << o.err;
        EXPECT_EQ(o.out, c.out);
    }
}

TEST_F(Search, AsksForThePhraseWhenNoneIsGiven) {
    Outcome o = call({ "SEARCH", "a.txt" }, "nothing\n");
    EXPECT_EQ(o.status, STATUS_DONE);
    EXPECT_EQ(o.out, "a.txt:2: nothing here\na.txt: 1 matching line\n1 file searched, 1 line found\n");
    // With no phrase and no answers to take one from, the job ends as a usage error instead of
    // searching for an empty phrase.
    o = run({ "SEARCH", "a.txt" });
    EXPECT_EQ(o.status, STATUS_USAGE);
    EXPECT_EQ(o.err.rfind("qv.exe: no phrase to search for", 0), 0u);
}

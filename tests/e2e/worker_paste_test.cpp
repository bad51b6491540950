// Pastes at the worker's own prompts: where TERM's entry declares the marks, the terminal marks
// a paste while a prompt waits; a paste answers no question and ends no line.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <sys/syscall.h>
#include <termios.h>
#include <vector>

#include "tests/e2e/session.h"

namespace {

constexpr int WAIT_MS = 5000;
constexpr char MARKS_ON[] = "\x1b[?2004h";
constexpr char MARKS_OFF[] = "\x1b[?2004l";

size_t count_of(const std::string& text, const std::string& part) {
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) count++;
    return count;
}

}  // namespace

class WorkerPaste : public WorkerSession {
protected:
    void SetUp() override {
        WorkerSession::SetUp();
        write_file(s.dir + "/a.txt", "new\n");
        std::filesystem::create_directory(s.dir + "/d");
        write_file(s.dir + "/d/a.txt", "old\n");
        write_file(s.dir + "/b.txt", "bee\n");
        std::string text;
        for (int i = 1; i <= 100; i++) text += "line " + std::to_string(i) + "\n";
        write_file(s.dir + "/long.txt", text);
    }
    // The worker under a shell with job control that brings it back with fg after each of two stops.
    void start_as_job(const std::string& args) {
        std::string line = std::string("set -m; ") + QV_BIN_DIR "/qv.exe " + args + "; fg; fg";
        ASSERT_EQ(term_start(&s.term, "/bin/bash", { "--norc", "--noprofile", "-c", line }, { "PATH=/usr/bin:/bin" },
                             s.dir.c_str()), 0);
    }
    // Pastes text and waits for the beep that refuses it.
    void paste_refused(const std::string& text) {
        int bells = term_bells(&s.term);
        term_paste(&s.term, text);
        ASSERT_EQ(term_wait(&s.term, [&](Term* t) { return term_bells(t) > bells; }, WAIT_MS), 0) << screen();
    }
    // The marks are switched off after they were last switched on.
    bool marks_left_off() const {
        size_t on = s.term.output.rfind(MARKS_ON), off = s.term.output.rfind(MARKS_OFF);
        return on != std::string::npos && off != std::string::npos && off > on;
    }
};

TEST_F(WorkerPaste, AtAKeyWaitAPasteIsDroppedAndTheWaitGoesOn) {
    struct Case {
        std::vector<std::string> args;
        const char* prompt;
        std::vector<std::string> pastes;
        const char* key;
        const char* done;
        const char* target_after;   // d/a.txt once the key was typed
    };
    const Case cases[] = {
        { { "COPY", "a.txt", "d" }, "Replace d/a.txt (Y/N/A)?", { "y", "yes\r", "yes, replace it\r\n", "Y" }, "Y",
          "1 file copied", "new\n" },
        { { "LIST", "long.txt" }, "-- More --", { "q", "q\r" }, "q", "1 file listed", "old\n" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        write_file(s.dir + "/d/a.txt", "old\n");
        start(c.args);
        wait_for(c.prompt);
        for (const std::string& text : c.pastes) {
            SCOPED_TRACE(text);
            paste_refused(text);
            EXPECT_EQ(screen().find(c.done), std::string::npos) << screen();
            EXPECT_EQ(read_file(s.dir + "/d/a.txt"), "old\n");
        }
        term_send(&s.term, c.key);
        wait_for(c.done);
        EXPECT_EQ(exit_status(), 0);
        EXPECT_EQ(read_file(s.dir + "/d/a.txt"), c.target_after);
        EXPECT_TRUE(marks_left_off());
        term_stop(&s.term);
    }
}

TEST_F(WorkerPaste, MarksAreSwitchedWhereTheTerminalCanKeepAPasteApart) {
    struct Case {
        const char* term;
        bool declared;
    };
    const Case cases[] = {
        { "xterm", true }, { "xterm-256color", true }, { "tmux", true }, { "tmux-256color", true },
        { "screen", true }, { "screen-256color", true }, { "linux", true }, { "vt220", true }, { "dumb", false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.term);
        start({ "COPY", "a.txt", "d" }, { std::string("TERM=") + c.term });
        wait_for("Replace d/a.txt (Y/N/A)?");
        term_send(&s.term, "n");
        wait_for("0 files copied, 1 skipped");
        EXPECT_EQ(exit_status(), 0);
        const std::string& out = s.term.output;
        if (c.declared) {
            // on while the question waits, off before the worker goes on
            EXPECT_EQ(count_of(out, MARKS_ON), 1u);
            EXPECT_EQ(count_of(out, MARKS_OFF), 1u);
            EXPECT_LT(out.find(MARKS_ON), out.find("Replace d/a.txt"));
            EXPECT_GT(out.find(MARKS_OFF), out.find("Replace d/a.txt"));
            EXPECT_LT(out.find(MARKS_OFF), out.find("not replaced"));
        } else {
            EXPECT_EQ(out.find("\x1b[?2004"), std::string::npos);
        }
        term_stop(&s.term);
    }
}

TEST_F(WorkerPaste, AtThePhrasePromptAPastesFirstLineIsTypedAndTheLineGoesOn) {
    start({ "SEARCH", "b.txt" });
    wait_for("Phrase to search for: ");
    EXPECT_NE(s.term.output.find(MARKS_ON), std::string::npos);
    // the tab a blank, the line end and all after it dropped; had the line ended, "say hello"
    // would have been looked for in b.txt and not found
    term_paste(&s.term, "say\thello\r\nsecond line\r\n");
    ASSERT_EQ(term_wait(&s.term, [](Term* t) { return term_row_text(t, 0).rfind("Phrase to search for: say hello ", 0) == 0; },
                        WAIT_MS), 0) << screen();
    term_send(&s.term, "\x15" "bee");
    term_send(&s.term, TERM_KEY_ENTER);
    wait_for("1 file searched");
    EXPECT_NE(screen().find("1 matching line, 1 matching file, 1 file searched"), std::string::npos) << screen();
    EXPECT_EQ(screen().find("second"), std::string::npos) << screen();
    EXPECT_EQ(exit_status(), 0);
    EXPECT_TRUE(marks_left_off());
}

TEST_F(WorkerPaste, MarksAreOffWhileStoppedAndOnAgainAfterEachFg) {
    struct Case {
        const char* args;
        const char* prompt;
        const char* typed;         // typed before the stops, shown again after each fg
        const char* paste_after;   // pasted after the last fg ...
        bool refused;              // ... and refused with a beep, or typed
        const char* key;
        const char* done;
    };
    const Case cases[] = {
        { "COPY a.txt d", "Replace d/a.txt (Y/N/A)?", "", "y", true, "y", "1 file copied" },
        { "SEARCH b.txt", "Phrase to search for: ", "b", "ee\r\n", false, "\r", "1 matching line" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        write_file(s.dir + "/d/a.txt", "old\n");
        start_as_job(c.args);
        wait_for(c.prompt);
        term_send(&s.term, c.typed);
        std::string shown = std::string(c.prompt) + c.typed;
        wait_for(shown);
        for (size_t stop = 1; stop <= 2; stop++) {
            SCOPED_TRACE(stop);
            size_t before = s.term.output.size();
            term_send(&s.term, "\x1a");
            ASSERT_EQ(term_wait(&s.term, [&](Term*) {
                return count_of(s.term.output.substr(before), MARKS_ON) == 1 && count_of(screen(), shown) == stop + 1;
            }, WAIT_MS), 0) << screen();
            // off before the stop, on again after fg, with the prompt's mode
            std::string since = s.term.output.substr(before);
            EXPECT_LT(since.find(MARKS_OFF), since.find(MARKS_ON));
            struct termios modes;
            ASSERT_EQ(term_tcgetattr(&s.term, &modes), 0);
            EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), 0u);
        }
        if (c.refused) paste_refused(c.paste_after);
        else term_paste(&s.term, c.paste_after);
        term_send(&s.term, c.key);
        wait_for(c.done);
        EXPECT_EQ(exit_status(), 0);
        EXPECT_TRUE(marks_left_off());
        term_stop(&s.term);
    }
}

// A stop that comes while the line prompt is busy, not waiting in a read, still brings the
// prompt back after fg: here the terminal's output is held (XOFF) until the worker waits in
// the echo of a key, and Ctrl-Z comes then.
TEST_F(WorkerPaste, ALinePromptComesBackAfterAStopWhileItWasBusy) {
    start_as_job("SEARCH b.txt");
    wait_for("Phrase to search for: ");
    std::string shell = std::to_string(s.term.pid);
    pid_t worker = std::atoi(read_file("/proc/" + shell + "/task/" + shell + "/children").c_str());
    ASSERT_GT(worker, 0);
    struct termios modes;
    ASSERT_EQ(term_tcgetattr(&s.term, &modes), 0);
    if (!(modes.c_iflag & IXON)) GTEST_SKIP() << "the prompt's mode has no XON/XOFF";
    size_t before = s.term.output.size();
    term_send(&s.term, "\x13" "x");
    auto in_write = [&] { return std::atol(read_file("/proc/" + std::to_string(worker) + "/syscall").c_str()) == SYS_write; };
    for (int waited = 0; !in_write() && waited < WAIT_MS; waited += 5) term_pump(&s.term, 5);
    ASSERT_TRUE(in_write());
    term_send(&s.term, "\x1a");
    // shown again below the line with which the shell's fg names the job
    ASSERT_EQ(term_wait(&s.term, [&](Term*) {
        std::string shown = screen();
        size_t fg = shown.rfind("qv.exe SEARCH b.txt");
        return count_of(s.term.output.substr(before), MARKS_ON) == 1 && fg != std::string::npos &&
               shown.find("Phrase to search for: ", fg) != std::string::npos;
    }, WAIT_MS), 0) << screen();
    term_send(&s.term, "\x15" "be\r");
    wait_for("1 matching line");
    EXPECT_TRUE(marks_left_off());
}

TEST_F(WorkerPaste, ASignalThatEndsTheWorkerSwitchesTheMarksOffWithTheRestOfTheTerminal) {
    struct Case {
        std::vector<std::string> args;
        const char* prompt;
    };
    const Case cases[] = {
        { { "COPY", "a.txt", "d" }, "Replace d/a.txt (Y/N/A)?" },
        { { "SEARCH", "b.txt" }, "Phrase to search for: " },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prompt);
        start(c.args);
        wait_for(c.prompt);
        ASSERT_EQ(kill(s.term.pid, SIGTERM), 0);
        EXPECT_EQ(exit_status(), 128 + SIGTERM);
        EXPECT_TRUE(marks_left_off());
        // and the terminal's lines and echo back
        struct termios modes;
        ASSERT_EQ(term_tcgetattr(&s.term, &modes), 0);
        EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), tcflag_t(ICANON | ECHO));
        term_stop(&s.term);
    }
}

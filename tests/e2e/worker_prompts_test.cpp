#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/session.h"

namespace fs = std::filesystem;

// The worker's questions on a real terminal: one key for Y/N, an edited line for text.
class WorkerPrompts : public WorkerSession {
protected:
    void SetUp() override {
        WorkerSession::SetUp();
        write_file(s.dir + "/a.txt", "Hello\nsay hello\n");
        write_file(s.dir + "/b.txt", "bee\n");
    }
    // Waits until text shows below the last line that holds after: a question asked again.
    void wait_for_after(const std::string& after, const std::string& text) {
        auto asked_again = [&](Term* t) {
            std::string shown = term_screen_text(t, 0, t->rows - 1);
            size_t at = shown.rfind(after);
            return at != std::string::npos && shown.find(text, at) != std::string::npos;
        };
        ASSERT_EQ(term_wait(&s.term, asked_again, TERM_WAIT_MS), 0) << screen();
    }
};

TEST_F(WorkerPrompts, AnsweredNoIsSkippedNotFailed) {
    struct Case {
        std::vector<std::string> args;
        const char* question;
        const char* line;
        const char* count;
    };
    const Case cases[] = {
        { { "DEL", "*" },         "Are you sure (Y/N)?",     "*: nothing deleted",           "0 files deleted, 1 skipped" },
        { { "COPY", "a.txt", "d" }, "Replace d/a.txt (Y/N/A)?", "d/a.txt: exists, not replaced", "0 files copied, 1 skipped" },
        { { "KILL", "d" },        "Remove d and all it holds (Y/N)?", "d: not removed",     "0 directories removed, 1 skipped" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        fs::create_directory(s.dir + "/d");
        write_file(s.dir + "/d/a.txt", "old\n");
        start(c.args);
        wait_for(c.question);
        term_send(&s.term, "n");
        wait_for(c.count);
        EXPECT_NE(screen().find(c.line), std::string::npos) << screen();
        EXPECT_EQ(exit_status(), 0);
        EXPECT_EQ(read_file(s.dir + "/d/a.txt"), "old\n");
        EXPECT_TRUE(fs::exists(s.dir + "/a.txt"));
        term_stop(&s.term);
    }
}

// A answers the replace question of COPY and MOVE; DEL's and KILL's questions, each of one
// operand, take no A: it beeps, and the question waits on.
TEST_F(WorkerPrompts, OnlyTheReplaceQuestionTakesAll) {
    struct Case {
        std::vector<std::string> args;
        const char* question;
        const char* count;    // after A, then N
        bool kept;            // d/a.txt as it was
    };
    const Case cases[] = {
        { { "COPY", "a.txt", "b.txt", "d" }, "Replace d/a.txt (Y/N/A)? A", "2 files copied",                   false },
        { { "DEL", "d/*" },                  "Are you sure (Y/N)? N",      "0 files deleted, 1 skipped",       true  },
        { { "KILL", "d" },                   "Remove d and all it holds (Y/N)? N", "0 directories removed, 1 skipped", true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.question);
        fs::create_directory(s.dir + "/d");
        write_file(s.dir + "/d/a.txt", "old\n");
        write_file(s.dir + "/d/b.txt", "old\n");
        start(c.args);
        wait_for(std::string(c.question).substr(0, std::string(c.question).size() - 2));
        if (c.kept) {
            EXPECT_EQ(session_send_awaiting_beep(&s, "a"), 1) << screen();
        } else {
            term_send(&s.term, "a");
        }
        term_send(&s.term, "n");
        wait_for(c.count);
        EXPECT_NE(screen().find(c.question), std::string::npos) << screen();
        // one question for the two files of COPY
        EXPECT_EQ(screen().find("Replace d/b.txt"), std::string::npos) << screen();
        EXPECT_EQ(exit_status(), 0);
        EXPECT_EQ(read_file(s.dir + "/d/a.txt") == "old\n", c.kept);
        term_stop(&s.term);
    }
}

TEST_F(WorkerPrompts, PhraseIsEditedBeforeItIsSearchedFor) {
    start({ "SEARCH", "a.txt" });
    wait_for("Phrase to search for: ");
    // "junk" wiped with Ctrl-U; "xhellp" mended to "hello" with Backspace, Home, Del and End
    term_send(&s.term, "junk\x15xhellp");
    // Backspace makes "xhellp" into "xhell" and the o makes "xhello"; Home and Del then take the x
    // away and leave "hello".
    term_send(&s.term, TERM_KEY_BACKSPACE);
    term_send(&s.term, "o");
    term_send(&s.term, TERM_KEY_HOME);
    term_send(&s.term, TERM_KEY_DEL);
    term_send(&s.term, TERM_KEY_END);
    // Left and Right cancel out and leave the phrase as it is; they are pressed to see that the
    // line editor takes them.
    term_send(&s.term, TERM_KEY_LEFT);
    term_send(&s.term, TERM_KEY_RIGHT);
    term_send(&s.term, TERM_KEY_ENTER);
    wait_for("1 file searched");
    EXPECT_NE(screen().find("a.txt:2: say hello"), std::string::npos) << screen();
    EXPECT_NE(screen().find("2 matching lines, 1 matching file, 1 file searched"), std::string::npos) << screen();
    // A terminal that merely echoes an arrow or Home key shows its escape byte as ^[, so none may
    // be on the screen.
    EXPECT_EQ(screen().find("^["), std::string::npos) << screen();
    EXPECT_EQ(exit_status(), 0);
}

TEST_F(WorkerPrompts, F1ShowsTheFunctionsTopicAndAsksAgain) {
    fs::copy_file(QV_BIN_DIR "/qv.hlp", s.dir + "/qv.hlp");
    start({ "SEARCH", "a.txt" }, {}, 60);
    wait_for("Phrase to search for: ");
    term_send(&s.term, TERM_KEY_F1);
    // what is typed before the question is asked again would be flushed with the topic
    wait_for_after("SEARCH - Search for a phrase in one or more files", "Phrase to search for: ");
    term_send(&s.term, "bee");
    term_send(&s.term, TERM_KEY_ENTER);
    wait_for("1 file searched");
    EXPECT_EQ(exit_status(), 1);   // not in a.txt
    EXPECT_EQ(screen().find("^[OP"), std::string::npos) << screen();
    term_stop(&s.term);

    start({ "DEL", "*" }, {}, 60);
    wait_for("Are you sure (Y/N)?");
    term_send(&s.term, TERM_KEY_F1);
    // the topic holds the question itself: the question asked again comes after its last line
    wait_for_after("of those it could not delete.", "Are you sure (Y/N)?");
    term_send(&s.term, "n");
    wait_for("1 skipped");
    EXPECT_EQ(exit_status(), 0);
}

// A help file without the topic is named as every name is shown: it can't disguise itself.
TEST_F(WorkerPrompts, F1NamesAHelpFileWithoutTheTopicSafely) {
    std::string folder = s.dir + "/help\u202Edlof";
    fs::create_directory(folder);
    write_file(folder + "/qv.hlp", ">>>\nINTRO - only this\n");
    start({ "SEARCH", "a.txt" }, { "PATH=" + folder + ":/usr/bin:/bin" });
    wait_for("Phrase to search for: ");
    term_send(&s.term, TERM_KEY_F1);
    wait_for("qv.exe: no topic SEARCH in ");
    EXPECT_NE(screen().find("help<U+202E>dlof/qv.hlp"), std::string::npos) << screen();
}

TEST_F(WorkerPrompts, ListPausesAfterEveryScreenfulOnATerminal) {
    std::string text;
    for (int i = 1; i <= 100; i++) text += "line " + std::to_string(i) + "\n";
    write_file(s.dir + "/long.txt", text);
    write_file(s.dir + "/next.txt", "the next file\n");
    start({ "LIST", "long.txt", "next.txt" });
    // the header and 23 lines fill 24 rows of 25; a key goes on, Q ends the whole output
    wait_for("-- More -- (any key goes on, Q ends)");
    EXPECT_NE(screen().find("line 23 "), std::string::npos) << screen();
    EXPECT_EQ(screen().find("line 24"), std::string::npos) << screen();
    term_send(&s.term, " ");
    ASSERT_EQ(term_wait(&s.term, [](Term* t) {
        return term_screen_text(t, 0, 24).find("line 47") != std::string::npos &&
               term_screen_text(t, 0, 24).find("-- More --") != std::string::npos;
    }, TERM_WAIT_MS), 0) << screen();
    term_send(&s.term, "q");
    wait_for("1 file listed");
    EXPECT_EQ(screen().find("line 48"), std::string::npos) << screen();
    EXPECT_EQ(screen().find("next.txt"), std::string::npos) << screen();
    EXPECT_EQ(exit_status(), 0);
    term_stop(&s.term);

    start({ "LIST", "long.txt", "/P:0" });
    wait_for("1 file listed");
    EXPECT_EQ(screen().find("-- More --"), std::string::npos) << screen();
    EXPECT_EQ(exit_status(), 0);
}

TEST_F(WorkerPrompts, SearchPausesAfterEveryScreenfulOnATerminal) {
    std::string text;
    for (int i = 1; i <= 100; i++) text += "match " + std::to_string(i) + "\n";
    write_file(s.dir + "/many.txt", text);
    write_file(s.dir + "/z.txt", "match z\n");
    start({ "SEARCH", "many.txt", "z.txt", "/F:match" });
    wait_for("-- More --");
    EXPECT_NE(screen().find("many.txt:20: match 20"), std::string::npos) << screen();
    EXPECT_EQ(screen().find("many.txt:26:"), std::string::npos) << screen();
    term_send(&s.term, " ");
    ASSERT_EQ(term_wait(&s.term, [](Term* t) {
        return term_screen_text(t, 0, 24).find("many.txt:44:") != std::string::npos &&
               term_screen_text(t, 0, 24).find("-- More --") != std::string::npos;
    }, TERM_WAIT_MS), 0) << screen();
    // Esc, as Q, ends the whole output: the next file is not searched, the count is still said
    term_send(&s.term, TERM_KEY_ESC);
    wait_for("matching lines, 1 matching file, 1 file searched");
    EXPECT_EQ(screen().find("many.txt:60:"), std::string::npos) << screen();
    EXPECT_EQ(screen().find("z.txt"), std::string::npos) << screen();
    EXPECT_EQ(screen().find("many.txt: "), std::string::npos) << screen();
    EXPECT_EQ(exit_status(), 0);
    term_stop(&s.term);

    start({ "SEARCH", "many.txt", "/F:match", "/P:0" });
    wait_for("1 file searched");
    EXPECT_EQ(screen().find("-- More --"), std::string::npos) << screen();
    EXPECT_EQ(exit_status(), 0);
    term_stop(&s.term);

    // into a pipe it never pauses, terminal or not
    std::string line = std::string(QV_BIN_DIR "/qv.exe SEARCH many.txt /F:match | tail -1");
    ASSERT_EQ(term_start(&s.term, "/bin/sh", { "-c", line }, { "PATH=/usr/bin:/bin" }, s.dir.c_str(), 25, 80), 0);
    wait_for("100 matching lines, 1 matching file, 1 file searched");
    EXPECT_EQ(screen().find("-- More --"), std::string::npos) << screen();
    EXPECT_EQ(exit_status(), 0);
}

TEST_F(WorkerPrompts, YesNoQuestionWorksAgainAfterCtrlZAndFg) {
    // a shell with job control stops the worker and brings it back, as a user's would
    std::string line = std::string("set -m; ") + QV_BIN_DIR "/qv.exe DEL '*'; fg";
    // A shell given -c has no job control of its own; set -m turns it on, and without it fg would
    // fail. The two options keep the user's start files out of the run.
    ASSERT_EQ(term_start(&s.term, "/bin/bash", { "--norc", "--noprofile", "-c", line }, { "PATH=/usr/bin:/bin" },
                         s.dir.c_str()), 0);
    wait_for("Are you sure (Y/N)?");
    term_send(&s.term, "\x1a");
    // the question is shown again after fg, and one key without Enter answers it
    ASSERT_EQ(term_wait(&s.term, [](Term* t) {
        std::string text = term_screen_text(t, 0, 24);
        // Searching from first + 1 keeps the first question from being found twice. Only the
        // second one shows that the worker is running again and ready for the key.
        size_t first = text.find("Are you sure (Y/N)?");
        return first != std::string::npos && text.find("Are you sure (Y/N)?", first + 1) != std::string::npos;
    }, TERM_WAIT_MS), 0) << screen();
    term_send(&s.term, "y");
    wait_for("2 files deleted");
    // This is the status of bash, which ends with that of fg, and so with that of the resumed
    // worker.
    EXPECT_EQ(exit_status(), 0);
    EXPECT_FALSE(fs::exists(s.dir + "/a.txt"));
}

// Keys, pastes and terminal reports alike in both programs, as the shared reader gives them:
// a paste is text wherever the terminal can keep it apart, a report is no key, a start mark
// that a slow link splits is still a mark, and Esc stays quick.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "common/paste.h"
#include "tests/e2e/session.h"

namespace {

constexpr char START[] = "\x1b[200~";
constexpr char END[] = "\x1b[201~";
constexpr char DA1_REPLY[] = "\x1b[?64;1;2c";
constexpr char OSC_REPLY[] = "\x1b]11;rgb:0000/0000/0000\x1b\\";

std::string marked(const std::string& text) { return START + text + END; }

std::string screen_of(const Term* t) { return term_screen_text(t, 0, t->rows - 1); }

// Sends bytes in two writes, ms apart, as a slow link splits one; the screen is kept up to
// date meanwhile.
void send_split(Term* t, const std::string& first, const std::string& rest, int ms) {
    term_send(t, first);
    long until = term_elapsed_us(t) + ms * 1000L;
    for (long now = term_elapsed_us(t); now < until && term_pump(t, int((until - now + 999) / 1000)) >= 0;)
        now = term_elapsed_us(t);
    term_send(t, rest);
}

std::string term_name(const ::testing::TestParamInfo<const char*>& info) {
    std::string name = info.param;
    for (char& ch : name) if (ch == '-' || ch == '.') ch = '_';
    return name;
}

}  // namespace

// The menu under TERM, with a stand-in worker and files a wrong paste could name.
class MenuInput : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        session_make_dir(&s);
        write_file(s.dir + "/elete", "e");
        write_file(s.dir + "/notes", "n");
        std::string menu = s.bin + "/qvmenu";
        std::filesystem::copy_file(QVMENU, menu);
        write_file(s.bin + "/qv.exe", stand_in_worker(s.dir + "/args.txt"), 0755);
        ASSERT_EQ(term_start(&s.term, menu.c_str(), {}, { "PATH=/usr/bin:/bin", std::string("TERM=") + GetParam() },
                             s.dir.c_str()), 0);
        ASSERT_EQ(session_wait_menu(&s), 0) << screen_of(&s.term);
    }
    void TearDown() override { session_end(&s); }
    void in_operand_field() {
        term_send(&s.term, "c");
        ASSERT_EQ(session_wait_text(&s, "that you wish to copy from: "), 0);
        ASSERT_EQ(term_wait(&s.term, [](Term* t) { return term_cursor_pos(t) == Pos{ 24, 0 }; }, TERM_WAIT_MS), 0);
    }
    void expect_field(const std::string& text) {
        ASSERT_EQ(term_wait(&s.term, [&](Term* t) { return term_row_text(t, 24).substr(0, text.size()) == text; },
                            TERM_WAIT_MS), 0) << term_row_text(&s.term, 24);
    }
    Session s;
};

// "Delete notes" and a line end pasted at the function prompt: nothing picked, nothing run,
// where the entry declares no marks but the terminal keeps a paste apart.
TEST_P(MenuInput, APasteAtTheMenuPicksNothing) {
    EXPECT_EQ(session_send_awaiting_beep(&s, marked("Delete notes\r")), 1);
    ASSERT_EQ(session_wait_menu(&s), 0);
    EXPECT_FALSE(std::filesystem::exists(s.dir + "/args.txt"));
    EXPECT_TRUE(std::filesystem::exists(s.dir + "/elete"));
    EXPECT_TRUE(std::filesystem::exists(s.dir + "/notes"));
}

TEST_P(MenuInput, APastedNameWithItsLineEndStaysInTheField) {
    in_operand_field();
    term_paste(&s.term, "my notes.txt\r\n");
    expect_field("my notes.txt");
    term_quiet(&s.term, 50, TERM_WAIT_MS);
    EXPECT_EQ(screen_of(&s.term).find("Enter target specification:"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Terms, MenuInput, ::testing::Values("screen", "rxvt-unicode-256color"), term_name);

class MenuInputXterm : public MenuInput {};

// A start mark split over two writes, 30 ms and 300 ms apart (past the Esc pause): still a
// paste, at the menu and in a field.
TEST_P(MenuInputXterm, AStartMarkSplitOverTwoReadsIsStillAPaste) {
    for (int ms : { 30, 300 }) {
        SCOPED_TRACE(ms);
        int bells = term_bells(&s.term);
        send_split(&s.term, "\x1b[20", "0~c" + std::string(END), ms);
        ASSERT_EQ(term_wait(&s.term, [&](Term* t) { return term_bells(t) > bells; }, TERM_WAIT_MS), 0);
        EXPECT_EQ(screen_of(&s.term).find("that you wish to copy from: "), std::string::npos);
    }
    in_operand_field();
    send_split(&s.term, "\x1b[20", "0~a.txt\rb.txt" + std::string(END), 300);
    expect_field("a.txt");
    term_quiet(&s.term, 50, TERM_WAIT_MS);
    EXPECT_EQ(term_row_text(&s.term, 24).find("0~"), std::string::npos) << term_row_text(&s.term, 24);
    EXPECT_EQ(screen_of(&s.term).find("Enter target specification:"), std::string::npos);
}

// Esc ends the field at the Esc pause, not at the paste wait; Insert split after Esc [ 2
// (its rest within the Esc pause) is still Insert; st's Del and Ins without keypad mode
// delete and switch to insert.
TEST_P(MenuInputXterm, EscIsQuickAndSplitOrStKeysAreKeys) {
    in_operand_field();
    term_send(&s.term, "abc");
    expect_field("abc");
    term_send(&s.term, TERM_KEY_HOME);
    send_split(&s.term, "\x1b[2", "~", 10);    // insert mode
    term_send(&s.term, "X");
    expect_field("Xabc");
    term_send(&s.term, "\x1b[P");               // Del: "Xbc"
    term_send(&s.term, "\x1b[4h");              // Ins: overwrite again
    term_send(&s.term, "Y");
    expect_field("XYc ");
    // Esc leaves the field and the menu with it
    long sent = term_elapsed_us(&s.term);
    term_send(&s.term, TERM_KEY_ESC);
    ASSERT_EQ(term_wait_exit(&s.term, TERM_WAIT_MS, nullptr), 0);
    EXPECT_LT(term_exit_us(&s.term) - sent, PASTE_WAIT_MS * 1000L / 2);
}

INSTANTIATE_TEST_SUITE_P(Terms, MenuInputXterm, ::testing::Values("xterm-256color", "st-256color"), term_name);

// The worker's prompts under TERM, on files whose copy asks twice.
class WorkerInput : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        session_make_dir(&s);
        write_file(s.dir + "/a.txt", "new a\nabc\n");
        write_file(s.dir + "/b.txt", "new b\n");
        std::filesystem::create_directory(s.dir + "/d");
        write_file(s.dir + "/d/a.txt", "old\n");
        write_file(s.dir + "/d/b.txt", "old\n");
    }
    void TearDown() override { session_end(&s); }
    void start(const std::vector<std::string>& args) {
        ASSERT_EQ(term_start(&s.term, QV_EXE, args,
                             { "PATH=/usr/bin:/bin", std::string("TERM=") + GetParam() }, s.dir.c_str()), 0);
    }
    void wait_for(const std::string& text) {
        ASSERT_EQ(session_wait_text(&s, text), 0) << screen_of(&s.term);
    }
    // Pastes or sends bytes and waits for the beep that refuses the paste in them.
    void send_refused(const std::string& bytes, bool as_paste) {
        int bells = term_bells(&s.term);
        if (as_paste) term_paste(&s.term, bytes);
        else term_send(&s.term, bytes);
        ASSERT_EQ(term_wait(&s.term, [&](Term* t) { return term_bells(t) > bells; }, TERM_WAIT_MS), 0)
            << screen_of(&s.term);
    }
    // Whether the phrase that keys (then Enter) make finds the one line "abc" of a.txt.
    bool finds_abc(const std::string& keys) {
        start({ "SEARCH", "a.txt" });
        wait_for("Phrase to search for: ");
        term_send(&s.term, keys + "\r");
        EXPECT_EQ(session_wait_text(&s, "1 file searched"), 0) << screen_of(&s.term);
        bool found = screen_of(&s.term).find("1 matching line,") != std::string::npos;
        term_stop(&s.term);
        return found;
    }
    Session s;
};

// A pasted y answers no question, where the entry declares no marks but the terminal keeps a
// paste apart; a split start mark is still a mark.
TEST_P(WorkerInput, APasteAnswersNoQuestion) {
    start({ "COPY", "a.txt", "d" });
    wait_for("Replace d/a.txt (Y/N/A)?");
    send_refused("y", true);
    send_refused(marked("y\r"), false);
    int bells = term_bells(&s.term);
    send_split(&s.term, "\x1b[20", "0~y" + std::string(END), 300);
    ASSERT_EQ(term_wait(&s.term, [&](Term* t) { return term_bells(t) > bells; }, TERM_WAIT_MS), 0);
    EXPECT_EQ(read_file(s.dir + "/d/a.txt"), "old\n");
    term_send(&s.term, "n");
    wait_for("0 files copied, 1 skipped");
}

// Terminal reports at the phrase prompt are dropped whole: the phrase is as typed.
TEST_P(WorkerInput, ReportsAtTheLinePromptLeaveThePhraseAsTyped) {
    EXPECT_FALSE(finds_abc("64;1;2cabc"));
    EXPECT_TRUE(finds_abc(DA1_REPLY + std::string("abc")));
    EXPECT_TRUE(finds_abc("a" + std::string(OSC_REPLY) + "bc"));
    EXPECT_TRUE(finds_abc("ab" + std::string("\x1b]10;rgb:ffff/ffff/ffff\a") + "c"));
    EXPECT_TRUE(finds_abc("ab\x1b[24;80Rc"));   // a cursor position report
}

// A report then y, in one read, answers yes; the keys after the answering one are dropped.
TEST_P(WorkerInput, AReportThenYAnswersAndKeysAfterTheAnswerAreDropped) {
    start({ "COPY", "a.txt", "b.txt", "d" });
    wait_for("Replace d/a.txt (Y/N/A)?");
    term_send(&s.term, DA1_REPLY + std::string("yy"));
    wait_for("Replace d/b.txt (Y/N/A)?");
    term_quiet(&s.term, 100, TERM_WAIT_MS);
    EXPECT_EQ(screen_of(&s.term).find("2 files copied"), std::string::npos) << screen_of(&s.term);
    EXPECT_EQ(read_file(s.dir + "/d/a.txt"), "new a\nabc\n");
    term_send(&s.term, "n");
    wait_for("1 file copied, 1 skipped");
    EXPECT_EQ(read_file(s.dir + "/d/b.txt"), "old\n");
}

// A pasted phrase whose start mark comes 30 ms or 300 ms after its Esc is the phrase whole.
TEST_P(WorkerInput, AStartMarkSplitAtTheLinePromptIsStillAPaste) {
    for (int ms : { 30, 300 }) {
        SCOPED_TRACE(ms);
        start({ "SEARCH", "a.txt" });
        wait_for("Phrase to search for: ");
        send_split(&s.term, "\x1b[20", "0~abc" + std::string(END), ms);
        term_send(&s.term, "\r");
        wait_for("1 file searched");
        EXPECT_NE(screen_of(&s.term).find("1 matching line"), std::string::npos) << screen_of(&s.term);
        term_stop(&s.term);
    }
}

INSTANTIATE_TEST_SUITE_P(Terms, WorkerInput, ::testing::Values("screen", "rxvt-unicode-256color", "xterm-256color"),
                         term_name);

class WorkerKeys : public WorkerInput {};

// Esc answers no at the Esc pause, not the paste wait.
TEST_P(WorkerKeys, EscAnswersAtTheEscPause) {
    start({ "COPY", "a.txt", "d" });
    wait_for("Replace d/a.txt (Y/N/A)?");
    long sent = term_elapsed_us(&s.term);
    term_send(&s.term, TERM_KEY_ESC);
    wait_for("0 files copied, 1 skipped");
    EXPECT_LT(term_elapsed_us(&s.term) - sent, PASTE_WAIT_MS * 1000L / 2);
}

// st's Del and Ins without keypad mode, an Insert split after Esc [ 2 (its rest within the
// Esc pause), and the keypad's
// application codes edit the phrase as the keys they are.
TEST_P(WorkerKeys, StKeysSplitInsertAndTheKeypadAtTheLinePrompt) {
    // "xabc", Home, Del: "abc"
    EXPECT_TRUE(finds_abc("xabc\x1b[H\x1b[P"));
    // "xbc", Home, Ins (overwrite), "a": "abc"
    EXPECT_TRUE(finds_abc("xbc\x1b[H\x1b[4ha"));
    start({ "SEARCH", "a.txt" });
    wait_for("Phrase to search for: ");
    term_send(&s.term, "xbc\x1b[H");
    send_split(&s.term, "\x1b[2", "~", 10);
    term_send(&s.term, "a\x1bOM");   // keypad Enter
    wait_for("1 file searched");
    EXPECT_NE(screen_of(&s.term).find("1 matching line"), std::string::npos) << screen_of(&s.term);
}

INSTANTIATE_TEST_SUITE_P(Terms, WorkerKeys, ::testing::Values("st-256color", "xterm-256color"), term_name);

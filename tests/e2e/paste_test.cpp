// Pastes at the menu: where the terminal's entry declares bracketed paste, the mode is on
// while the menu has the terminal, and a paste is text, never a command.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>

#include "tests/e2e/session.h"

constexpr char PASTE_ON[] = "\x1b[?2004h";
constexpr char PASTE_OFF[] = "\x1b[?2004l";

static std::string marked(const std::string& text) { return "\x1b[200~" + text + "\x1b[201~"; }

static size_t count_of(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = 0; (at = text.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

// 1 when the output switched the mode on and then off again, and did nothing else with it.
static bool switched_on_then_off(const std::string& output) {
    size_t on = output.find(PASTE_ON);
    return on != std::string::npos && output.find(PASTE_OFF, on) != std::string::npos &&
           output.rfind(PASTE_ON) < output.rfind(PASTE_OFF);
}

struct TermCase {
    const char* term;
    int declared;   // the mode is used: BE, BD, PS and PE in the entry, or a cup of Esc [
};

// The menu under a TERM, with a stand-in worker beside it, its output kept.
class PasteMode : public ::testing::TestWithParam<TermCase> {
protected:
    void SetUp() override { session_make_dir(&s); }
    void TearDown() override { session_end(&s); }
    void start() {
        std::string menu = s.bin + "/qvmenu";
        std::filesystem::copy_file(QVMENU, menu);
        write_file(s.bin + "/qv.exe", stand_in_worker(s.dir + "/args.txt"), 0755);
        ASSERT_EQ(term_start(&s.term, menu.c_str(), {}, { "PATH=/usr/bin:/bin", std::string("TERM=") + GetParam().term },
                             s.dir.c_str()), 0);
        ASSERT_EQ(session_wait_menu(&s), 0) << session_screen(&s);
    }
    // The mode as the output left it: on then off where declared, never heard of elsewhere.
    void expect_switched_off() {
        if (GetParam().declared) {
            EXPECT_TRUE(switched_on_then_off(s.term.output));
        } else {
            EXPECT_EQ(s.term.output.find("\x1b[?2004"), std::string::npos);
        }
    }
    Session s;
};

// Each end gives the mode back: Esc, a signal, the worker's start.
TEST_P(PasteMode, OnAtTheStartAndOffAtEveryEnd) {
    enum { BY_ESC, BY_SIGNAL, BY_WORKER };
    for (int end : { BY_ESC, BY_SIGNAL, BY_WORKER }) {
        SCOPED_TRACE(end);
        session_end(&s);
        session_make_dir(&s);
        start();
        EXPECT_EQ(count_of(s.term.output, PASTE_ON), size_t(GetParam().declared));
        if (end == BY_ESC) term_send(&s.term, TERM_KEY_ESC);
        if (end == BY_SIGNAL) kill(s.term.pid, SIGTERM);
        if (end == BY_WORKER) {
            term_send(&s.term, "l");
            ASSERT_EQ(session_wait_text(&s, "that you wish to list: "), 0);
            term_send(&s.term, TERM_KEY_ENTER);
        }
        ASSERT_NE(session_exit_status(&s), -1) << session_screen(&s);
        expect_switched_off();
        EXPECT_EQ(std::filesystem::exists(s.dir + "/args.txt"), end == BY_WORKER);
    }
}

INSTANTIATE_TEST_SUITE_P(Terms, PasteMode, ::testing::Values(
    TermCase { "xterm", 1 }, TermCase { "xterm-256color", 1 }, TermCase { "tmux-256color", 1 },
    TermCase { "screen", 1 }, TermCase { "vt220", 1 }, TermCase { "linux", 1 }),
    [](const ::testing::TestParamInfo<TermCase>& info) {
        std::string name = info.param.term;
        for (char& ch : name) if (ch == '-') ch = '_';
        return name;
    });

// Stopped with Ctrl-Z, the menu gives the mode back; continued, it takes it again.
TEST(PasteModeAsJob, OffWhileStoppedAndOnAgainAfterContinue) {
    Session s;
    session_make_dir(&s);
    ASSERT_EQ(session_start_job(&s, "/usr/bin:/bin"), 0);
    ASSERT_EQ(session_wait_menu(&s), 0);
    term_send(&s.term, "\x1a");
    ASSERT_EQ(term_wait(&s.term, [&](Term*) { return process_state(s.job) == 'T'; }, TERM_WAIT_MS), 0);
    term_pump(&s.term, 0);
    EXPECT_TRUE(switched_on_then_off(s.term.output));
    size_t stopped_at = s.term.output.size();
    kill(s.job, SIGCONT);
    ASSERT_EQ(session_wait_menu(&s), 0);
    EXPECT_NE(s.term.output.find(PASTE_ON, stopped_at), std::string::npos);
    term_send(&s.term, TERM_KEY_ESC);
    ASSERT_NE(session_exit_status(&s), -1) << session_screen(&s);
    EXPECT_TRUE(switched_on_then_off(s.term.output));
    session_end(&s);
}

// The menu under xterm, which marks pastes, with a stand-in worker and files a wrong
// paste could name.
class Paste : public ::testing::Test {
protected:
    void SetUp() override {
        session_make_dir(&s);
        write_file(s.dir + "/elete", "e");
        write_file(s.dir + "/notes", "n");
        write_file(s.bin + "/qv.exe", stand_in_worker(s.dir + "/args.txt"), 0755);
        ASSERT_EQ(session_start(&s, s.bin + ":/usr/bin:/bin"), 0);
        ASSERT_EQ(session_wait_menu(&s), 0) << session_screen(&s);
    }
    void TearDown() override { session_end(&s); }

    // Chooses COPY and waits in its operand field.
    void in_operand_field() {
        term_send(&s.term, "c");
        ASSERT_EQ(session_wait_text(&s, "that you wish to copy from: "), 0);
        ASSERT_EQ(term_wait(&s.term, [](Term* t) { return term_cursor_pos(t) == Pos{ 24, 0 }; }, TERM_WAIT_MS), 0);
    }
    Session s;
};

// "Delete notes" and a line end pasted at the function prompt: nothing picked, nothing run.
TEST_F(Paste, AtTheMenuPicksNothing) {
    EXPECT_EQ(session_send_awaiting_beep(&s, marked("Delete notes\r")), 1);
    ASSERT_EQ(session_wait_menu(&s), 0);
    EXPECT_EQ(term_cell_char(&s.term, 21, 58), U' ');
    EXPECT_EQ(term_row_text(&s.term, 22).find_first_not_of(' '), std::string::npos);
    EXPECT_FALSE(std::filesystem::exists(s.dir + "/args.txt"));
    EXPECT_TRUE(std::filesystem::exists(s.dir + "/elete"));
    EXPECT_TRUE(std::filesystem::exists(s.dir + "/notes"));
    // the keys after it are keys again
    term_send(&s.term, "d");
    EXPECT_EQ(session_wait_text(&s, "Enter filenames that you wish to delete: "), 0);
}

// A name pasted with its line end is the field's text; the field still waits for Enter.
TEST_F(Paste, LineEndInAFieldIsTextAndTheFieldWaits) {
    in_operand_field();
    term_send(&s.term, marked("my notes.txt\r\n"));
    ASSERT_EQ(term_wait(&s.term, [](Term* t) { return term_cursor_pos(t) == Pos{ 24, 12 }; }, TERM_WAIT_MS), 0);
    term_quiet(&s.term, 50, TERM_WAIT_MS);
    EXPECT_EQ(term_row_text(&s.term, 24).substr(0, 13), "my notes.txt ");
    EXPECT_EQ(session_screen(&s).find("Enter target specification:"), std::string::npos);
    EXPECT_EQ(term_bells(&s.term), 0);
    term_send(&s.term, TERM_KEY_ENTER);
    EXPECT_EQ(session_wait_text(&s, "Enter target specification:"), 0);
}

// A paste the field cannot take whole changes nothing: one beep, the field empty and waiting.
TEST_F(Paste, PasteTheFieldCannotTakeIsRefusedWhole) {
    in_operand_field();
    const std::string refused[] = {
        std::string(79, 'x'),           // longer than the field
        "a.txt\x01" "b.txt",            // a control character
        "r\xc3\xa9sum\xc3\xa9.txt",     // a character outside 32-126
    };
    for (const std::string& text : refused) {
        SCOPED_TRACE(text);
        EXPECT_EQ(session_send_awaiting_beep(&s, marked(text)), 1);
        EXPECT_EQ(term_row_text(&s.term, 24).find_first_not_of(' '), std::string::npos);
        EXPECT_EQ(term_cursor_pos(&s.term), (Pos{ 24, 0 }));
    }
    term_send(&s.term, "a.txt");
    term_send(&s.term, TERM_KEY_ENTER);
    EXPECT_EQ(session_wait_text(&s, "Enter target specification:"), 0);
}

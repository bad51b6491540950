// The menu at home in a real terminal: a window of 80x24, a notice below that, Ctrl-L to
// repaint, Ctrl-Z to suspend.
#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <pty.h>
#include <string>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "tests/e2e/session.h"

constexpr char KEY_CTRL_L[] = "\x0c";
constexpr char KEY_CTRL_Z[] = "\x1a";

// The menu in a terminal of rows x 80, at its function prompt; as_job: as a job of a shell
// with job control, which can stop it and continue it.
static void start_menu(Session* s, int rows, int as_job = 0) {
    session_make_dir(s);
    std::ofstream(s->dir + "/qv.hlp") << ">>>\nCOPY - copying\ntext\n>>>\n";
    if (as_job)
        ASSERT_EQ(session_start_job(s, "/usr/bin:/bin", rows), 0);
    else
        ASSERT_EQ(term_start(&s->term, QVMENU, {}, { "PATH=/usr/bin:/bin" }, s->dir.c_str(), rows, 80), 0);
    ASSERT_EQ(term_wait_text(&s->term, -1, "Enter the first letter of the function you wish:", TERM_WAIT_MS), 0);
    ASSERT_EQ(term_quiet(&s->term, 50, TERM_WAIT_MS), 0);
}

// Sends keys, then waits for text on the screen and for the output to rest.
static void keys_then(Session* s, const std::string& keys, const std::string& text) {
    term_send(&s->term, keys);
    ASSERT_EQ(term_wait_text(&s->term, -1, text, TERM_WAIT_MS), 0) << term_screen_text(&s->term, 0, s->term.rows - 1);
    ASSERT_EQ(term_quiet(&s->term, 50, TERM_WAIT_MS), 0);
}

// The rows first to last of one terminal are rows from `at` on of the other, glyphs and colours.
static void expect_rows(const Term* got, int first, int last, const Term* want, int at) {
    for (int r = first; r <= last; ++r) {
        SCOPED_TRACE("row " + std::to_string(r));
        EXPECT_EQ(term_row_text(got, r), term_row_text(want, at + r - first));
        for (int c = 0; c < 80; ++c)
            if (term_cell_attr(got, r, c) != term_cell_attr(want, at + r - first, c)) {
                ADD_FAILURE() << "column " << c;
                break;
            }
    }
}

// On 24 rows the screen is seen through a view of 24: rows 0-23, and rows 1-24 while the
// cursor is on the last row, beside the same steps on 25 rows.
TEST(Terminal, TwentyFourRowsShowTheScreenThroughAView) {
    Session tall, low;
    start_menu(&tall, 25);
    start_menu(&low, 24);
    expect_rows(&low.term, 0, 23, &tall.term, 0);
    EXPECT_EQ(term_cursor_pos(&low.term), (Pos{ 21, 58 }));
    for (Session* s : { &tall, &low }) keys_then(s, "c", "that you wish to copy from: ");
    expect_rows(&low.term, 0, 23, &tall.term, 1);          // the title box's top edge is gone
    EXPECT_EQ(term_cursor_pos(&low.term), (Pos{ 23, 0 }));
    EXPECT_EQ(term_cell_attr(&low.term, 23, 0), 0x70);      // the field on the last row
    long before_help = term_bytes(&low.term);
    for (Session* s : { &tall, &low }) keys_then(s, TERM_KEY_F1, "A-Z = First letter of an Quorvel function");
    expect_rows(&low.term, 0, 23, &tall.term, 0);          // the whole help window
    EXPECT_GT(term_bytes(&low.term), before_help);
    for (Session* s : { &tall, &low }) {
        term_send(&s->term, TERM_KEY_ESC);
        ASSERT_EQ(term_wait(&s->term, [](Term* t) {
            return term_screen_text(t, 0, t->rows - 1).find("A-Z =") == std::string::npos;
        }, TERM_WAIT_MS), 0);
        ASSERT_EQ(term_quiet(&s->term, 50, TERM_WAIT_MS), 0);
    }
    expect_rows(&low.term, 0, 23, &tall.term, 1);          // the field again
    EXPECT_EQ(term_cursor_pos(&low.term), (Pos{ 23, 0 }));
    session_end(&tall);
    session_end(&low);
}

// Below 80x24 one sentence says so; what is typed meanwhile is dropped, and Ctrl-C still ends.
TEST(Terminal, KeysTypedUnderTheNoticeAreDropped) {
    Session s;
    start_menu(&s, 25);
    std::string menu = term_screen_text(&s.term, 0, 24);
    winsize small { 20, 60, 0, 0 }, full { 25, 80, 0, 0 };
    ioctl(s.term.master_fd, TIOCSWINSZ, &small);
    ASSERT_EQ(term_wait_text(&s.term, 0, "QV needs at least 80x24; this terminal is 60x20.", TERM_WAIT_MS), 0);
    term_send(&s.term, "c");
    term_send(&s.term, TERM_KEY_F1);
    term_send(&s.term, TERM_KEY_ENTER);
    term_quiet(&s.term, 100, TERM_WAIT_MS);
    ioctl(s.term.master_fd, TIOCSWINSZ, &full);
    ASSERT_EQ(session_wait_menu(&s), 0);
    term_quiet(&s.term, 100, TERM_WAIT_MS);
    EXPECT_EQ(term_screen_text(&s.term, 0, 24), menu);
    ioctl(s.term.master_fd, TIOCSWINSZ, &small);
    ASSERT_EQ(term_wait_text(&s.term, 0, "QV needs at least 80x24", TERM_WAIT_MS), 0);
    term_send(&s.term, TERM_KEY_CTRL_C);
    int status = -1;
    ASSERT_EQ(term_wait_exit(&s.term, TERM_WAIT_MS, &status), 0);
    EXPECT_EQ(status, 255);
    session_end(&s);
}

// Ctrl-L draws the whole screen again over whatever another program wrote on it.
TEST(Terminal, CtrlLRepaintsFromTheScreenModel) {
    Session s;
    start_menu(&s, 25);
    keys_then(&s, "c", "that you wish to copy from: ");
    term_send(&s.term, "a.txt");
    ASSERT_EQ(term_wait_text(&s.term, 24, "a.txt", TERM_WAIT_MS), 0);
    term_quiet(&s.term, 50, TERM_WAIT_MS);
    std::string shown = term_screen_text(&s.term, 0, 24);
    Pos cursor = term_cursor_pos(&s.term);
    term_scribble(&s.term, "\x1b[2J\x1b[5;10H\x1b[41mwall: system going down\x1b[0m\x1b[12;1Hjunk");
    ASSERT_NE(term_screen_text(&s.term, 0, 24), shown);
    term_send(&s.term, KEY_CTRL_L);
    ASSERT_EQ(term_wait(&s.term, [&](Term* t) { return term_screen_text(t, 0, 24) == shown; }, TERM_WAIT_MS), 0);
    term_quiet(&s.term, 50, TERM_WAIT_MS);
    EXPECT_EQ(term_cursor_pos(&s.term), cursor);
    for (int c = 0; c < 78; ++c) EXPECT_EQ(term_cell_attr(&s.term, 24, c), 0x70) << c;
    EXPECT_EQ(term_cell_attr(&s.term, 4, 10), 0x07);
    // the key itself never reached the field
    term_send(&s.term, TERM_KEY_ENTER);
    ASSERT_EQ(term_wait_text(&s.term, -1, "Enter target specification:", TERM_WAIT_MS), 0);
    session_end(&s);
}

static int modes_of(const Term* t, termios* modes) { return term_tcgetattr(t, modes); }

static bool same_modes(const termios& a, const termios& b) {
    return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
           a.c_lflag == b.c_lflag && std::equal(a.c_cc, a.c_cc + NCCS, b.c_cc);
}


// Ctrl-Z gives the terminal back with the modes it had before the program, stops; on SIGCONT
// the program takes it again and draws the screen; at the end the modes are as before.
TEST(Terminal, CtrlZSuspendsAndContinueTakesTheTerminalAgain) {
    termios before {};
    int master = -1, slave = -1;
    ASSERT_EQ(openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
    ASSERT_EQ(tcgetattr(slave, &before), 0);   // what a fresh terminal has, as the program got it
    close(master);
    close(slave);
    Session s;
    start_menu(&s, 25, 1);
    std::string menu = term_screen_text(&s.term, 0, 24);
    termios modes {};
    ASSERT_EQ(modes_of(&s.term, &modes), 0);
    EXPECT_FALSE(same_modes(modes, before));
    term_send(&s.term, KEY_CTRL_Z);
    ASSERT_EQ(term_wait(&s.term, [&](Term* t) {
        termios now {};
        return modes_of(t, &now) == 0 && same_modes(now, before) && process_state(s.job) == 'T';
    }, TERM_WAIT_MS), 0);
    EXPECT_TRUE(term_cursor_visible(&s.term));
    term_scribble(&s.term, "\x1b[2J$ ");            // the shell's prompt meanwhile
    kill(s.job, SIGCONT);
    ASSERT_EQ(term_wait(&s.term, [&](Term* t) { return term_screen_text(t, 0, 24) == menu; }, TERM_WAIT_MS), 0);
    ASSERT_EQ(modes_of(&s.term, &modes), 0);
    EXPECT_FALSE(same_modes(modes, before));
    EXPECT_EQ(term_cursor_pos(&s.term), (Pos{ 21, 58 }));
    term_send(&s.term, TERM_KEY_ESC);
    int status = -1;
    ASSERT_EQ(term_wait_exit(&s.term, TERM_WAIT_MS, &status), 0);
    EXPECT_EQ(status, 255);
    ASSERT_EQ(modes_of(&s.term, &modes), 0);
    EXPECT_TRUE(same_modes(modes, before));
    session_end(&s);
}

// Stopped or ended with the cursor inside the help window, the program leaves it on a line
// of its own under the picture, so that what the shell writes next does not land in the
// window: the picture moves up a row whole, the cursor starts the new last row.
TEST(Terminal, StopOrEndInTheHelpLeavesTheCursorUnderThePicture) {
    for (int sig : { SIGTSTP, SIGTERM }) {
        SCOPED_TRACE(strsignal(sig));
        Session s;
        start_menu(&s, 25, 1);
        keys_then(&s, TERM_KEY_F1, "Enter item you would like help with");
        std::string window = term_screen_text(&s.term, 1, 24);
        ASSERT_NE(term_cursor_pos(&s.term).row, 24);
        if (sig == SIGTSTP) {
            term_send(&s.term, KEY_CTRL_Z);
            ASSERT_EQ(term_wait(&s.term, [&](Term*) { return process_state(s.job) == 'T'; }, TERM_WAIT_MS), 0);
            term_quiet(&s.term, 50, TERM_WAIT_MS);
        } else {
            kill(s.job, sig);
            int status = -1;
            ASSERT_EQ(term_wait_exit(&s.term, TERM_WAIT_MS, &status), 0);
            EXPECT_EQ(status, 128 + sig);
        }
        EXPECT_EQ(term_screen_text(&s.term, 0, 23), window);
        EXPECT_EQ(term_row_text(&s.term, 24), std::string(80, ' '));
        EXPECT_EQ(term_cursor_pos(&s.term), (Pos{ 24, 0 }));
        session_end(&s);
    }
}

// Started without a shell that could continue it (it leads a session of its own, as under
// xterm -e or ssh -t), the program is not stopped for good by Ctrl-Z: the system discards
// the stop, and the program takes the terminal again and goes on.
TEST(Terminal, CtrlZWithoutAJobShellDoesNotStopForGood) {
    Session s;
    start_menu(&s, 25);
    std::string menu = term_screen_text(&s.term, 0, 24);
    term_send(&s.term, KEY_CTRL_Z);
    ASSERT_EQ(term_quiet(&s.term, 200, TERM_WAIT_MS), 0);
    EXPECT_NE(process_state(s.term.pid), 'T');
    ASSERT_EQ(term_wait(&s.term, [&](Term* t) { return term_screen_text(t, 0, 24) == menu; }, TERM_WAIT_MS), 0)
        << term_screen_text(&s.term, 0, 24);
    keys_then(&s, "c", "that you wish to copy from: ");
    session_end(&s);
}

// The window closed while the program is stopped: the shell sends its jobs SIGHUP and
// SIGCONT, and the program, continued with its terminal gone, ends instead of waiting for
// a picture it can never show.
TEST(Terminal, TerminalClosedWhileStoppedEndsTheProgram) {
    Session s;
    start_menu(&s, 25, 1);
    term_send(&s.term, KEY_CTRL_Z);
    ASSERT_EQ(term_wait(&s.term, [&](Term*) { return process_state(s.job) == 'T'; }, TERM_WAIT_MS), 0);
    close(s.term.master_fd);
    s.term.master_fd = -1;
    kill(s.job, SIGHUP);
    kill(s.job, SIGCONT);
    auto gone = [&] { char state = process_state(s.job); return state == 'Z' || state == '?'; };
    for (int waited = 0; waited < TERM_WAIT_MS && !gone(); waited += 10) usleep(10000);
    EXPECT_TRUE(gone()) << "state " << process_state(s.job);
    session_end(&s);
}

// Run under another program of the same job (make run, sh -c), the program stops the whole
// job as the terminal's suspend key would, so that the shell sees it stop and gets the
// terminal back; fg continues them all.
TEST(Terminal, CtrlZStopsTheWholeJobItRunsIn) {
    Session s;
    session_make_dir(&s);
    ASSERT_EQ(session_start_job(&s, "/usr/bin:/bin", 25, { "/bin/sh", "-c", "\"$0\"; echo after", QVMENU }), 0);
    ASSERT_EQ(session_wait_menu(&s), 0) << term_screen_text(&s.term, 0, 24);
    pid_t menu = child_of(s.job);
    ASSERT_GT(menu, 0);
    term_send(&s.term, KEY_CTRL_Z);
    EXPECT_EQ(term_wait(&s.term, [&](Term*) { return process_state(s.job) == 'T' && process_state(menu) == 'T'; },
                        TERM_WAIT_MS), 0) << "the job's shell is " << process_state(s.job);
    kill(-s.job, SIGCONT);
    ASSERT_EQ(session_wait_menu(&s), 0);
    term_send(&s.term, TERM_KEY_ESC);
    int status = -1;
    ASSERT_EQ(term_wait_exit(&s.term, TERM_WAIT_MS, &status), 0);
    EXPECT_EQ(status, 0);
    EXPECT_NE(term_screen_text(&s.term, 0, 24).find("after"), std::string::npos);
    session_end(&s);
}

/*
 * Drives the built menu program in a pseudo-terminal and checks the screen, cursor, cell
 * attributes, terminal modes and exit status against what a user should see. The Menu fixture
 * starts the program in a scratch folder and waits for the prompt, so a test body begins with the
 * menu drawn; MenuAsJob does the same under a parent with job control. first_screen() holds the
 * expected rows, and the check made after an exit reuses them because part of the menu stays on
 * the screen, moved up. The MenuStart tests run the program themselves, some through std::system()
 * with its output in a file.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include "tests/e2e/session.h"

// Takes a string, since "─" is three bytes in UTF-8 and std::string(n, ch) repeats single bytes.
static std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// s filled with blanks to width characters (not bytes: the box is UTF-8).
static std::string padded(const std::string& s, size_t width = 80) {
    // Continuation bytes have the form 10xxxxxx, so the mask leaves 0x80 for them: "┌" is E2 94 8C
    // and counts once, for its E2.
    size_t chars = 0;
    for (unsigned char ch : s) chars += (ch & 0xC0) != 0x80;
    // Text already at or over the width comes back uncut; without the comparison the unsigned
    // subtraction would wrap to a huge count.
    return s + std::string(width > chars ? width - chars : 0, ' ');
}

// The first screen, rows 0-21, as the terminal shows it.
static std::vector<std::string> first_screen() {
    std::string rule(78, '-');
    // The index is the screen row. The prompt is entry 21, and its 9 blanks and 49 characters put
    // the answer cell at column 58, the cell the tests look at. A row added or removed here also
    // shifts the offset in expect_trailer_and_status().
    return {
        padded("┌" + repeat("─", 77) + "┐"),
        padded("│" + padded(" QV - Quorvel  Version 1.0 - Full-screen menu for ten file functions", 77) + "│"),
        padded("│" + padded("      Pick a function by its first letter; press F1 for help at any prompt.", 77) + "│"),
        padded("└" + repeat("─", 77) + "┘"),
        padded(rule),
        padded("          F1 . HELP - Explanation of options."),
        padded("          Esc. QUIT - Stop program and return to DOS."),
        padded(rule),
        padded("          Which Quorvel function would you like to perform?"),
        padded(""),
        padded("ATTR   - Change file attributes."),
        padded("COPY   - Copy files from one place to another."),
        padded("DEL    - Delete files."),
        padded("KILL   - Remove subdirectories and enclosed files."),
        padded("LIST   - List files to screen or printer."),
        padded("MOVE   - Move files from one place to another."),
        padded("REN    - Rename files or directories."),
        padded("SEARCH - Search for a phrase in one or more files."),
        padded("TIME   - Change the date/time of one or more files."),
        padded("UP     - Update (refresh) the files in a directory."),
        padded(""),
        padded("         Enter the first letter of the function you wish: "),
    };
}

// gtest builds a new fixture for each test, so no program or folder is shared. A fatal failure in
// SetUp() skips the test body but still runs TearDown(), which cleans up a session that started
// only in part.
class Menu : public ::testing::Test {
protected:
    void SetUp() override {
        session_make_dir(&s);
        ASSERT_EQ(session_start(&s, "/usr/bin:/bin"), 0);
        ASSERT_EQ(session_wait_menu(&s), 0) << term_screen_text(&s.term, 0, 24);
    }
    void TearDown() override { session_end(&s); }

    // Sends a key and waits until the program has answered it with a beep.
    void send_and_await_beep(const std::string& key) {
        // ASSERT_ macros return from the function they stand in, so this helper must be void, and
        // a failure here ends the helper but not the test that called it.
        ASSERT_GT(session_send_awaiting_beep(&s, key), 0);
        ASSERT_EQ(session_wait_menu(&s), 0);
    }

    // Checks how the program leaves the terminal after an orderly end. The menu has moved up four
    // rows: row 0 shows entry 4, the upper rule, and row 16 shows entry 20. Rows 17 to 20 are not
    // compared.
    void expect_trailer_and_status(int want_status) {
        int status = -1;
        ASSERT_EQ(term_wait_exit(&s.term, TERM_WAIT_MS, &status), 0);
        EXPECT_EQ(status, want_status);
        std::vector<std::string> want = first_screen();
        for (int r = 0; r < 17; ++r) EXPECT_EQ(term_row_text(&s.term, r), want[r + 4]) << r;
        // 35 dashes, 7 characters of ornament and 37 dashes make 79; padded() supplies the last
        // column.
        EXPECT_EQ(term_row_text(&s.term, 21),
                  padded(std::string(35, '-') + " «<♦>» " + std::string(37, '-')));
        EXPECT_EQ(term_row_text(&s.term, 22), padded("                   Thank you for using QV, the menu shell."));
        EXPECT_EQ(term_row_text(&s.term, 23), padded("                 To come back to the menu, type qvmenu again."));
        EXPECT_EQ(term_row_text(&s.term, 24), padded(""));
        EXPECT_EQ(term_cursor_pos(&s.term), (Pos{ 24, 0 }));   // the last row
        EXPECT_TRUE(term_cursor_visible(&s.term));
        // With these flags on, the next program gets echo, line input, signals from keys such as
        // Ctrl-C, output processing, and Enter read as a newline. One left off would spoil the
        // shell that follows.
        termios modes {};
        ASSERT_EQ(term_tcgetattr(&s.term, &modes), 0);
        EXPECT_TRUE(modes.c_lflag & ECHO);
        EXPECT_TRUE(modes.c_lflag & ICANON);
        EXPECT_TRUE(modes.c_lflag & ISIG);
        EXPECT_TRUE(modes.c_oflag & OPOST);
        EXPECT_TRUE(modes.c_iflag & ICRNL);
    }

    Session s;
};

TEST_F(Menu, FirstScreenIsDrawnWithTheAnswerCellHighlighted) {
    std::vector<std::string> want = first_screen();
    for (int r = 0; r < 22; ++r) EXPECT_EQ(term_row_text(&s.term, r), want[r]) << "row " << r;
    for (int r = 22; r < 25; ++r) EXPECT_EQ(term_row_text(&s.term, r), padded("")) << "row " << r;
    for (int r = 0; r < 25; ++r)
        for (int c = 0; c < 80; ++c) {
            // One cell of the 2000 carries the highlight, 0x70. The ASSERT stops at the first
            // wrong cell, so a shifted layout does not report hundreds.
            int want_attr = r == 21 && c == 58 ? 0x70 : 0x07;
            ASSERT_EQ(term_cell_attr(&s.term, r, c), want_attr) << r << "," << c;
        }
    EXPECT_TRUE(term_cursor_visible(&s.term));
    EXPECT_EQ(term_cursor_shape(&s.term), 2);   // underline
}

// Late answers to queries that a shell or an earlier program made: each is dropped whole,
// so that the key after it is the only one the menu sees (a beep for the b).
TEST_F(Menu, TerminalReportsPickNothing) {
    const char* const reports[] = {
        "\x1b]11;rgb:ffff/ffff/dddd\x07",                   // OSC 11: R would pick REN
        "\x1b]11;rgb:0000/0000/0000\x1b\\",
        "\x1bP>|XTerm(390)\x1b\\",                         // XTVERSION: T would pick TIME
        "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28;29c",         // DA1: c would pick COPY
        "\x1b[>41;390;0c",                                  // DA2
        "\x1b[24;80R",                                      // CPR
        "\x1b[?2004;2$y",                                   // DECRPM
    };
    for (const char* report : reports) {
        // Leaves out the leading ESC, so that a printed trace does not open with a control
        // sequence.
        SCOPED_TRACE(report + 1);
        // The count is taken once the output is quiet. A report read as loose keys could bring
        // extra beeps, or choose a function so that the b is no longer a menu key.
        EXPECT_EQ(session_send_awaiting_beep(&s, std::string(report) + "b"), 1);
        ASSERT_EQ(session_wait_menu(&s), 0);
        EXPECT_EQ(term_cell_char(&s.term, 21, 58), U' ');
        EXPECT_EQ(term_row_text(&s.term, 22), padded(""));
    }
}

TEST_F(Menu, KeysThatNameNoFunctionBeepAndWaitInTheSameCell) {
    // The up arrow ends in A, which would choose ATTR if its three bytes were taken as separate
    // keys; { is the character right after z in ASCII.
    for (const char* key : { "b", "{", "\x1b[A", "7" }) {
        SCOPED_TRACE(key);
        send_and_await_beep(key);
        EXPECT_EQ(term_cell_char(&s.term, 21, 58), U' ');
        EXPECT_EQ(term_cell_attr(&s.term, 21, 58), 0x70);
        EXPECT_EQ(term_row_text(&s.term, 22), padded(""));
    }
}

TEST_F(Menu, LowerCaseLetterChoosesItsFunctionAndIsEchoedAsCapital) {
    term_send(&s.term, "c");
    // The next prompt shows that the key has been handled, so the answer cell is read only after
    // it. The cell then holds the capital without the highlight.
    ASSERT_EQ(session_wait_text(&s, "Enter filenames or paths to files that you wish to copy from: "), 0);
    EXPECT_EQ(term_cell_char(&s.term, 21, 58), U'C');
    EXPECT_EQ(term_cell_attr(&s.term, 21, 58), 0x07);
}

TEST_F(Menu, EscWritesTheTrailerAndEndsWith255) {
    term_send(&s.term, TERM_KEY_ESC);
    expect_trailer_and_status(255);
}

TEST_F(Menu, CtrlCEndsAsEscDoes) {
    send_and_await_beep("x");
    term_send(&s.term, TERM_KEY_CTRL_C);
    expect_trailer_and_status(255);
}

TEST_F(Menu, CtrlSpaceIsARefusedKeyNotCtrlC) {
    // Built by length, because a "\0" literal would convert to an empty string and send nothing.
    const std::string nul(1, '\0');
    send_and_await_beep(nul);
    term_send(&s.term, "c");
    ASSERT_EQ(session_wait_text(&s, "Enter filenames or paths to files that you wish to copy from: "), 0);
    term_send(&s.term, "ab");
    ASSERT_EQ(term_wait_text(&s.term, 24, "ab", TERM_WAIT_MS), 0);
    int bells = term_bells(&s.term);
    term_send(&s.term, nul);
    // send_and_await_beep() will not do here: it then waits for the cursor in the menu's answer
    // cell, and the cursor is now in the operand field. The bells are counted before the key goes
    // out, so its beep cannot be missed.
    ASSERT_EQ(term_wait(&s.term, [bells](Term* t) { return term_bells(t) > bells; }, TERM_WAIT_MS), 0);
    term_send(&s.term, "cd");
    // "abcd" shows that the refused key neither cleared the field nor added to it.
    ASSERT_EQ(term_wait_text(&s.term, 24, "abcd", TERM_WAIT_MS), 0);
    // exit_status stays -1 while the program runs.
    EXPECT_EQ(s.term.exit_status, -1);
}

TEST_F(Menu, InterruptSignalFromOutsideEndsAsCtrlC) {
    // The expected status is 255, as for Esc, and not 128 + SIGINT = 130.
    kill(s.term.pid, SIGINT);
    expect_trailer_and_status(255);
}

TEST_F(Menu, TerminationGivesTheTerminalBack) {
    kill(s.term.pid, SIGTERM);
    int status = -1;
    ASSERT_EQ(term_wait_exit(&s.term, TERM_WAIT_MS, &status), 0);
    // 143 on Linux, the number a shell reports for a program that SIGTERM ended.
    EXPECT_EQ(status, 128 + SIGTERM);
    termios modes {};
    ASSERT_EQ(term_tcgetattr(&s.term, &modes), 0);
    EXPECT_TRUE(modes.c_lflag & ECHO);
    EXPECT_TRUE(modes.c_oflag & OPOST);
    // the menu stays, moved up a row: the shell goes on under it
    EXPECT_EQ(term_row_text(&s.term, 20), first_screen()[21]);
    EXPECT_EQ(term_cursor_pos(&s.term), (Pos{ 24, 0 }));
}

TEST_F(Menu, TooSmallTerminalShowsANoticeUntilItGrows) {
    // winsize takes rows before columns, while the notice names columns first: { 20, 60 } is shown
    // as 60x20.
    winsize small { 20, 60, 0, 0 }, full { 25, 80, 0, 0 };
    // Setting the size on the master side makes the kernel send SIGWINCH to the terminal's
    // foreground process group.
    ioctl(s.term.master_fd, TIOCSWINSZ, &small);
    ASSERT_EQ(session_wait_text(&s, "QV needs at least 80x24; this terminal is 60x20."), 0);
    ioctl(s.term.master_fd, TIOCSWINSZ, &full);
    ASSERT_EQ(session_wait_menu(&s), 0);
    // session_wait_menu() looks only at row 21 and the cursor, so the rest of the repaint gets
    // time to arrive before all the rows are compared.
    term_quiet(&s.term, 50, 2000);
    std::vector<std::string> want = first_screen();
    for (int r = 0; r < 22; ++r) EXPECT_EQ(term_row_text(&s.term, r), want[r]) << "row " << r;
}

TEST(MenuStart, WithoutATerminalSaysSoAndEnds) {
    std::string cmd = std::string(QVMENU) + " </dev/null >/dev/null 2>/tmp/qv-e2e-notty.txt";
    // std::system() returns a wait status, not an exit code; WEXITSTATUS has a meaning only once
    // WIFEXITED holds, hence the ASSERT before it.
    int status = std::system(cmd.c_str());
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 4);
    EXPECT_EQ(read_file("/tmp/qv-e2e-notty.txt"), "qvmenu: standard input and output must be a terminal\n");
    std::remove("/tmp/qv-e2e-notty.txt");
}

// The menu as a job of a shell with job control, which can stop it and continue it.
class MenuAsJob : public Menu {
protected:
    // Replaces Menu::SetUp() without calling it, or a second program would be started in the same
    // Session. The inherited TearDown() ends the job too.
    void SetUp() override {
        session_make_dir(&s);
        ASSERT_EQ(session_start_job(&s, "/usr/bin:/bin"), 0);
        ASSERT_EQ(session_wait_menu(&s), 0) << term_screen_text(&s.term, 0, 24);
    }
};

TEST_F(MenuAsJob, StopGivesTheTerminalBackAndContinueDrawsTheMenuAgain) {
    // The signal goes to s.job, the menu itself; term.pid is the parent that waits for it.
    kill(s.job, SIGTSTP);
    ASSERT_EQ(term_wait(&s.term, [](Term* t) {
        termios modes {};
        return term_tcgetattr(t, &modes) == 0 && (modes.c_lflag & ICANON);
    }, TERM_WAIT_MS), 0);
    // The modes come back just before the program stops itself: continue it only once it
    // has stopped, as a shell's fg does, or the continue is spent before the stop.
    ASSERT_EQ(term_wait(&s.term, [&](Term*) { return process_state(s.job) == 'T'; }, TERM_WAIT_MS), 0);
    kill(s.job, SIGCONT);
    // Line input going off again shows that the continued program has taken the terminal back. An
    // Esc sent earlier would be held by the terminal until a line end.
    ASSERT_EQ(term_wait(&s.term, [](Term* t) {
        termios modes {};
        return term_tcgetattr(t, &modes) == 0 && !(modes.c_lflag & ICANON);
    }, TERM_WAIT_MS), 0);
    ASSERT_EQ(session_wait_menu(&s), 0);
    term_send(&s.term, TERM_KEY_ESC);
    // The status read here is the parent's, which exits with that of the job.
    expect_trailer_and_status(255);
}

// -h, --help and --version answer on standard output, with no terminal needed and nothing
// sent to one, in lines of at most 80 columns; any other command line is ignored and the
// menu starts as always.
TEST(MenuStart, HelpAndVersionAnswerWithoutTheScreen) {
    struct Case {
        const char* args;
        const char* first_line;
    };
    const Case cases[] = {
        { "--help", "Usage: qvmenu\n" },
        { "-h", "Usage: qvmenu\n" },
        { "--version", "qvmenu " QV_VERSION "\n" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // The pid in the name keeps test processes that run at the same time out of each other's
        // output.
        std::string out = "/tmp/qv-e2e-args-" + std::to_string(getpid()) + ".txt";
        std::string cmd = std::string(QVMENU) + " " + c.args + " </dev/null >" + out + " 2>&1";
        int status = std::system(cmd.c_str());
        ASSERT_TRUE(WIFEXITED(status));
        EXPECT_EQ(WEXITSTATUS(status), 0);
        std::string text = read_file(out);
        // Without a newline, find() gives npos and npos + 1 is 0, so the text compared is empty
        // and the check fails.
        EXPECT_EQ(text.substr(0, text.find('\n') + 1), c.first_line);
        EXPECT_EQ(text.find('\x1b'), std::string::npos);
        for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
            EXPECT_LE(end - at, 80u) << text.substr(at, end - at);
        std::remove(out.c_str());
    }
    // Writes to /dev/full fail with ENOSPC, so the program must notice that its output was lost to
    // end with 1.
    std::string cmd = std::string(QVMENU) + " --help >/dev/full 2>/dev/null";
    int status = std::system(cmd.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << "a failed write is no success";
}

// The size --help asks for is the smallest that shows the menu: a row less shows the notice.
TEST(MenuStart, HelpNamesTheSmallestTerminalThatShowsTheMenu) {
    std::string out = "/tmp/qv-e2e-usage-" + std::to_string(getpid()) + ".txt";
    ASSERT_EQ(std::system((std::string(QVMENU) + " --help </dev/null >" + out).c_str()), 0);
    std::string usage = read_file(out);
    std::remove(out.c_str());
    const char lead[] = "Needs a terminal of at least ";
    size_t at = usage.find(lead);
    ASSERT_NE(at, std::string::npos) << usage;
    int cols = 0, rows = 0;
    // sizeof counts the closing NUL, so the 1 taken off puts sscanf() right at the first number.
    ASSERT_EQ(std::sscanf(usage.c_str() + at + sizeof lead - 1, "%d columns and %d rows.", &cols, &rows), 2);
    // If the help names 24 rows, the program is started with 24 and then with 23, and the last row
    // printed on a failure is 23 and then 22.
    for (int less : { 0, 1 }) {
        SCOPED_TRACE(less ? "a row less" : "the size asked for");
        Session s;
        session_make_dir(&s);
        ASSERT_EQ(term_start(&s.term, QVMENU, {}, { "PATH=/usr/bin:/bin" }, s.dir.c_str(), rows - less, cols), 0);
        const char* want = less ? "QV needs" : "Enter the first letter of the function you wish:";
        EXPECT_EQ(term_wait_text(&s.term, -1, want, TERM_WAIT_MS), 0) << term_screen_text(&s.term, 0, rows - less - 1);
        session_end(&s);
    }
}

TEST(MenuStart, OtherCommandLinesAreIgnored) {
    // The first four come close to an accepted switch: a second word, another letter case, a value
    // attached. The last shows that a function's name is not taken from the command line.
    const std::vector<std::vector<std::string>> cases = {
        { "--help", "COPY" }, { "-H" }, { "--HELP" }, { "--version=1" }, { "COPY", "a.txt" },
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " (" + std::to_string(args.size()) + " words)");
        Session s;
        session_make_dir(&s);
        ASSERT_EQ(term_start(&s.term, QVMENU, args, { "PATH=/usr/bin:/bin" }, s.dir.c_str()), 0);
        EXPECT_EQ(session_wait_menu(&s), 0) << term_screen_text(&s.term, 0, 24);
        session_end(&s);
    }
}

/*
 * Tests the terminal harness with small shell scripts whose output, exit status and input are
 * known beforehand. Scripts run through start_sh; a test then waits for the exit or for a text on
 * the screen, reads cells, modes or counters from the Term, and ends with term_stop. The screen
 * outlives the program, so it is read after term_wait_exit but before term_stop frees it. Escape
 * sequences count rows and columns from 1 and the harness from 0, so a position drawn at 3;5 is
 * read back at (2, 4).
 */
#include "tests/e2e/harness.h"

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>


// Runs a shell script; the script's $1 is `arg`, which may carry any bytes but NUL.
static int start_sh(Term* t, const std::string& script, const std::string& arg = "",
                    const std::vector<std::string>& env_extra = {}, const char* cwd = nullptr,
                    int rows = 25, int cols = 80)
{
    // With -c, the first word after the script becomes $0, so "sh" fills that place and arg lands
    // in $1.
    return term_start(t, "/bin/sh", { "-c", script, "sh", arg }, env_extra, cwd, rows, cols);
}

static std::string blanks(int n) { return std::string(size_t(n), ' '); }

// A row as the terminal holds it: text, then blanks to the width.
static std::string padded(const std::string& text, int width)
{
    // The width is counted in bytes, so text must be ASCII and no longer than width; a negative
    // count would become a huge size_t in blanks.
    return text + blanks(width - int(text.size()));
}

TEST(Harness, ScreenHoldsWhatTheProgramDrew)
{
    // ESC[4 q asks for a steady underline, which gives shape 2 and blink 0 below; the last move,
    // 10;20, is where the cursor must be found, at (9, 19).
    const std::string drawing =
        "\x1b[2J\x1b[H" "top line"
        "\x1b[3;5H" "\u250c\u2500\u2510"
        "\a\a"
        "\x1b[?25l\x1b[4 q"
        "\x1b[10;20H";
    Term t;
    ASSERT_EQ(start_sh(&t, "printf '%s' \"$1\"; exit 3", drawing), 0);
    int status = -1;
    ASSERT_EQ(term_wait_exit(&t, TERM_WAIT_MS, &status), 0);

    EXPECT_EQ(status, 3);
    // The frame row is put together by hand because each box character is three bytes but one
    // column: 4 + 3 + 73 = 80.
    EXPECT_EQ(term_screen_text(&t, 0, 2),
              padded("top line", 80) + "\n" + blanks(80) + "\n" + blanks(4) + "┌─┐" + blanks(73));
    EXPECT_EQ(term_cell_char(&t, 2, 4), 0x250Cu);
    EXPECT_EQ(term_cell_char(&t, 2, 7), uint32_t(' '));
    EXPECT_EQ(term_cell_attr(&t, 2, 7), 0x07);
    int row = -1, col = -1;
    term_cursor(&t, &row, &col);
    EXPECT_EQ(row, 9);
    EXPECT_EQ(col, 19);
    EXPECT_EQ(term_bells(&t), 2);
    EXPECT_EQ(term_cursor_visible(&t), 0);
    EXPECT_EQ(term_cursor_shape(&t), 2);
    EXPECT_EQ(term_cursor_blink(&t), 0);
    // The counts match because the drawing holds no newline, which the terminal would pass on as
    // CR LF, one byte more.
    EXPECT_EQ(term_bytes(&t), long(drawing.size()));
    term_stop(&t);
}

TEST(Harness, ColoursReadBackAsPcAttributes)
{
    struct Case { const char* sgr; int attr; };
    // ANSI and PC colours number red and blue the other way round: 31;46 is red (PC 4) on cyan (PC
    // 3), so 0x34. The blink case has no leading 0 but sets both colours itself, and the 0 of the
    // next case ends the blinking.
    const Case cases[] = {
        { "0;30;47",     0x70 },   // black on light grey
        { "0;97;44",     0x1F },   // white on blue
        { "5;37;40",     0x87 },   // blinking light grey on black
        { "0;31;46",     0x34 },   // red on cyan
        { "0;32;43",     0x62 },   // green on brown
        { "0;93;45",     0x5E },   // yellow on magenta
        { "0;90;40",     0x08 },   // dark grey on black
        { "0",           0x07 },   // default colours
        { "0;7",         0x70 },   // default colours reversed
        { "0;7;34;47",   0x17 },   // reverse swaps explicit colours
        { "0;1;34",      0x09 },   // bold is the intensity bit
        { "0;38;5;200",  -1   },   // outside the sixteen
    };
    std::string drawing = "\x1b[2J";
    // Case i draws its X on the top row at column i, so the loop below finds it by the same index.
    for (size_t i = 0; i < std::size(cases); i++)
        drawing += "\x1b[1;" + std::to_string(i + 1) + "H\x1b[" + cases[i].sgr + "mX";
    drawing += "\x1b[0m";
    Term t;
    ASSERT_EQ(start_sh(&t, "printf '%s' \"$1\"", drawing), 0);
    ASSERT_EQ(term_wait_exit(&t, TERM_WAIT_MS, nullptr), 0);
    for (size_t i = 0; i < std::size(cases); i++) {
        SCOPED_TRACE(cases[i].sgr);
        EXPECT_EQ(term_cell_char(&t, 0, int(i)), uint32_t('X'));
        EXPECT_EQ(term_cell_attr(&t, 0, int(i)), cases[i].attr);
    }
    term_stop(&t);
}

// A terminal without bce erases in its own colours; libvterm erases in the pen's, unless asked.
TEST(Harness, ErasesInTheTerminalsOwnColoursWhenAsked)
{
    // blue ground: ECH on row 1, EL on row 2, a line inserted at row 3; then text in the pen again
    const std::string drawing = "\x1b[2J\x1b[0;37;44m\x1b[2;1H\x1b[5X\x1b[3;1H\x1b[K"
                                "\x1b[4;1H\x1b[L\x1b[5;1HA\x1b[0m";
    for (int own : { 0, 1 }) {
        SCOPED_TRACE(own);
        Term t;
        t.erase_in_own_colours = own;
        ASSERT_EQ(start_sh(&t, "printf '%s' \"$1\"", drawing), 0);
        ASSERT_EQ(term_wait_exit(&t, TERM_WAIT_MS, nullptr), 0);
        // The pen is light grey on blue, 0x17; an erase in the terminal's own colours leaves 0x07
        // instead.
        int erased = own ? 0x07 : 0x17;
        // ESC[5X clears columns 0 to 4, so column 4 is the last erased cell; on the next row,
        // column 79 shows that the erase ran to the edge.
        EXPECT_EQ(term_cell_attr(&t, 1, 4), erased);
        EXPECT_EQ(term_cell_attr(&t, 2, 79), erased);
        EXPECT_EQ(term_cell_attr(&t, 3, 40), erased);
        EXPECT_EQ(term_cell_attr(&t, 4, 0), 0x17);      // the pen is set again after an erase
        term_stop(&t);
    }
}

TEST(Harness, ExitStatusGivesCodeOrSignal)
{
    struct Case { const char* script; int status; };
    // $$ is the shell's own process, so the script ends itself by the signal: SIGTERM is 15 and
    // gives 143, SIGKILL is 9 and gives 137.
    const Case cases[] = {
        { "exit 0",         0 },
        { "exit 3",         3 },
        { "kill -TERM $$",  128 + SIGTERM },
        { "kill -KILL $$",  128 + SIGKILL },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        Term t;
        ASSERT_EQ(start_sh(&t, c.script), 0);
        int status = -1;
        EXPECT_EQ(term_wait_exit(&t, TERM_WAIT_MS, &status), 0);
        EXPECT_EQ(status, c.status);
        term_stop(&t);
    }
}

TEST(Harness, TypedLineReachesTheProgram)
{
    Term t;
    ASSERT_EQ(start_sh(&t, "read x; echo got:$x"), 0);
    // No wait is needed first: the terminal keeps typed bytes until read asks for them, and turns
    // the CR into the newline that ends the line.
    ASSERT_EQ(term_send(&t, std::string("hello") + TERM_KEY_ENTER), 0);
    // The terminal echoes "hello" too, so only the "got:" in front proves that the program
    // received it.
    EXPECT_EQ(term_wait_text(&t, -1, "got:hello", TERM_WAIT_MS), 0) << term_screen_text(&t, 0, 3);
    int status = -1;
    EXPECT_EQ(term_wait_exit(&t, TERM_WAIT_MS, &status), 0);
    EXPECT_EQ(status, 0);
    term_stop(&t);
}

TEST(Harness, KeysArriveUnchangedInRawMode)
{
    Term t;
    ASSERT_EQ(start_sh(&t, "stty raw -echo; echo ready; od -An -tx1 -N7"), 0);
    // "ready" is printed after stty has run, so the keys sent below meet raw mode.
    ASSERT_EQ(term_wait_text(&t, 0, "ready", TERM_WAIT_MS), 0) << term_screen_text(&t, 0, 3);
    struct termios modes = {};
    ASSERT_EQ(term_tcgetattr(&t, &modes), 0);
    EXPECT_EQ(modes.c_lflag & (ICANON | ECHO), 0u);

    // Up is 3 bytes and PgDn 4, the 7 that od waits for before it prints.
    ASSERT_EQ(term_send(&t, std::string(TERM_KEY_UP) + TERM_KEY_PGDN), 0);
    EXPECT_EQ(term_wait_text(&t, -1, "1b 5b 41 1b 5b 36 7e", TERM_WAIT_MS), 0) << term_screen_text(&t, 0, 3);
    term_stop(&t);
}

TEST(Harness, ProgramGetsEnvironmentSizeAndDirectory)
{
    char dir_template[] = "/tmp/qv-harness-XXXXXX";
    ASSERT_NE(mkdtemp(dir_template), nullptr);
    // Links in the path are resolved because the row is compared with what pwd prints.
    std::string dir = std::filesystem::canonical(dir_template).string();
    // Set here so that the harness has a COLUMNS to remove; it is unset before the first ASSERT,
    // so a failure cannot leave it to later tests.
    setenv("COLUMNS", "132", 1);
    Term t;
    int started = start_sh(&t,
        "echo \"[$TERM][$LANG][$LC_ALL][${FOO-none}][${HOME-none}][${COLUMNS-none}]\"; stty size; pwd",
        "", { "FOO=a=b", "-HOME", "LANG=C" }, dir.c_str(), 30, 100);
    unsetenv("COLUMNS");
    ASSERT_EQ(started, 0);
    ASSERT_EQ(term_wait_exit(&t, TERM_WAIT_MS, nullptr), 0);

    // LANG=C replaces the harness's value while LC_ALL keeps its own, and FOO shows that only the
    // first '=' splits an entry.
    EXPECT_EQ(term_row_text(&t, 0), padded("[xterm-256color][C][C.UTF-8][a=b][none][none]", 100));
    EXPECT_EQ(term_row_text(&t, 1), padded("30 100", 100));
    EXPECT_EQ(term_row_text(&t, 2), padded(dir, 100));
    term_stop(&t);
    std::filesystem::remove(dir);
}

TEST(Harness, StartFailsWhenTheProgramCannotRun)
{
    struct Case { const char* name; const char* program; const char* cwd; };
    const Case cases[] = {
        { "missing program",    "/nonexistent/program", nullptr },
        { "missing directory",  "/bin/sh",              "/nonexistent/dir" },
        { "not executable",     "/etc/passwd",          nullptr },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Term t;
        EXPECT_EQ(term_start(&t, c.program, {}, {}, c.cwd), -1);
        EXPECT_EQ(t.master_fd, -1);
        EXPECT_EQ(t.reaped, 1);
        term_stop(&t);
    }
}

TEST(Harness, QuietWaitsForAPauseInTheOutput)
{
    Term t;
    ASSERT_EQ(start_sh(&t, "while :; do printf x; sleep 0.02; done"), 0);
    ASSERT_EQ(term_wait_text(&t, 0, "x", TERM_WAIT_MS), 0);
    // An x comes about every 20 ms, so a pause of 300 ms never happens and the 600 ms run out.
    EXPECT_EQ(term_quiet(&t, 300, 600), -1);
    pid_t pid = t.pid;
    term_stop(&t);
    EXPECT_EQ(t.exit_status, 128 + SIGKILL);
    // Signal 0 only asks whether the process exists; a killed child that was not collected would
    // still be found.
    EXPECT_NE(kill(pid, 0), 0);

    ASSERT_EQ(start_sh(&t, "printf hi; read x; printf bye"), 0);
    ASSERT_EQ(term_wait_text(&t, 0, "hi", TERM_WAIT_MS), 0);
    EXPECT_EQ(term_quiet(&t, 50, TERM_WAIT_MS), 0);
    ASSERT_EQ(term_send(&t, TERM_KEY_ENTER), 0);
    // The script ends after "bye", so the end of the output comes before a full second of quiet.
    EXPECT_EQ(term_quiet(&t, 1000, TERM_WAIT_MS), 1);
    // The echo of Enter moves the cursor down, which puts "bye" on row 1.
    EXPECT_EQ(term_screen_text(&t, 0, 1), padded("hi", 80) + "\n" + padded("bye", 80));
    term_stop(&t);
}

/*
 * Checks console output and input against DOS behaviour: console_write must leave the right cells
 * and cursor, and console_getch must hand out the keys queued by console_script_key in order, an
 * extended key taking two reads. Screen and key queue are shared, so each test starts on a fresh
 * screen and reads back all it queued. The Ctrl-C tests also replace the process's SIGINT handler
 * and restore it at the end.
 */
#include <gtest/gtest.h>

#include <csignal>
#include <cstring>

#include "platform/console.h"
#include "platform/display.h"
#include "platform/keys.h"
#include "support/screen_fixture.h"

class Console : public ::testing::Test {
protected:
    void SetUp() override { fresh_screen(); }
};

TEST_F(Console, StandardOutputAsADosConsole) {
    struct Case { const char* name; const char* text; int row, col; const char* row0; };
    // For "a\tb" the tab goes from column 1 to 8, b is written there, and the cursor ends at 9.
    const Case cases[] = {
        { "newline is CR LF",    "ab\ncd",  1, 2, "ab        " },
        { "carriage return",     "abc\rX",  0, 1, "Xbc       " },
        { "backspace moves only", "abc\b",  0, 2, "abc       " },
        { "tab to a multiple of 8", "a\tb", 0, 9, "a       b " },
        { "bell writes nothing", "a\ab",    0, 2, "ab        " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fresh_screen();
        console_write(c.text, int(std::strlen(c.text)));
        int r, col;
        cursor_at(&r, &col);
        EXPECT_EQ(r, c.row);
        EXPECT_EQ(col, c.col);
        EXPECT_EQ(screen_row(0).substr(0, 10), c.row0);
    }
}

TEST_F(Console, ExtendedKeysArriveAsZeroAndTheirScanCode) {
    console_script_key(KEY_F1);
    console_script_key('x');
    EXPECT_EQ(console_getch(), 0);
    EXPECT_EQ(console_getch(), 59);
    EXPECT_EQ(console_getch(), 'x');
}

// The type that the language lets a signal handler write.
static volatile sig_atomic_t interrupted;
static void note_interrupt(int) { interrupted = 1; }

TEST_F(Console, CtrlCRaisesTheInterruptWhereTheKeyIsRead) {
    // Under the default action SIGINT would end the test program.
    auto old = std::signal(SIGINT, note_interrupt);
    interrupted = 0;
    console_script_key(3);
    EXPECT_EQ(console_getch(), 3);
    EXPECT_EQ(interrupted, 1);
    std::signal(SIGINT, old);
}

TEST_F(Console, CtrlAtIsAnExtendedKeyNotTheBreakKey) {
    auto old = std::signal(SIGINT, note_interrupt);
    interrupted = 0;
    console_script_key(KEY_NUL);
    console_script_key('x');
    console_script_key(KEY_NUL);
    console_script_key(KEY_CTRL_C);
    // KEY_NUL reads as 0 then 3. That 3 is the second half of a key, so it must not raise SIGINT;
    // the lone 3 read afterwards must.
    const int bytes[] = { 0, 3, 'x', 0, 3 };
    for (int b : bytes) EXPECT_EQ(console_getch(), b);
    EXPECT_EQ(interrupted, 0);
    EXPECT_EQ(console_getch(), KEY_CTRL_C);
    EXPECT_EQ(interrupted, 1);
    std::signal(SIGINT, old);
}

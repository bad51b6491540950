// The menu on terminals other than xterm: what TERM's entry declares is all that is sent, and
// the bands, boxes and fields show whole where the terminal erases in its own colours.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/e2e/session.h"


// The menu under TERM, its output passed through a terminal that erases in its own colours
// (screen and vt220 declare no bce), with the shipped help file in the current folder.
class OtherTerminal : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        session_make_dir(&s);
        std::filesystem::copy_file(QV_BIN_DIR "/qv.hlp", s.dir + "/qv.hlp");
        s.term.erase_in_own_colours = 1;
        ASSERT_EQ(term_start(&s.term, QVMENU, {}, { "PATH=/usr/bin:/bin", std::string("TERM=") + GetParam() },
                             s.dir.c_str()), 0);
        ASSERT_EQ(session_wait_menu(&s), 0) << term_screen_text(&s.term, 0, 24);
    }
    void TearDown() override { session_end(&s); }

    // Every cell of row from first to last column has attr; the first that does not, or -1.
    int first_cell_not(int row, int first, int last, int attr) {
        for (int c = first; c <= last; ++c)
            if (term_cell_attr(&s.term, row, c) != attr) return c;
        return -1;
    }
    Session s;
};

// The help window: its frame and its two bands in reverse video, the viewport in the
// normal colours, on the topic menu and on a topic's page.
TEST_P(OtherTerminal, HelpWindowBandsAreWholeCellByCell) {
    term_send(&s.term, TERM_KEY_F1);
    ASSERT_EQ(session_wait_text(&s, "A-Z = First letter of an Quorvel function"), 0);
    term_quiet(&s.term, 50, TERM_WAIT_MS);
    // the topic menu: the frame and the top band; below it the normal colours but for the answer cell
    for (int row : { 0, 1, 23 }) EXPECT_EQ(first_cell_not(row, 7, 78, 0x70), -1) << "row " << row;
    for (int row = 2; row <= 22; ++row) {
        EXPECT_EQ(first_cell_not(row, 8, row == 12 ? 46 : 77, 0x07), -1) << "row " << row;
        EXPECT_EQ(term_cell_attr(&s.term, row, 7), 0x70) << "row " << row;
        EXPECT_EQ(term_cell_attr(&s.term, row, 78), 0x70) << "row " << row;
    }
    EXPECT_EQ(term_cell_attr(&s.term, 12, 47), 0x70);
    EXPECT_EQ(first_cell_not(12, 48, 77, 0x07), -1);
    term_send(&s.term, "c");
    ASSERT_EQ(session_wait_text(&s, "Cursor keys = Navigate, Esc = End Help, F1 = Restart Help"), 0);
    ASSERT_EQ(session_wait_text(&s, "More..."), 0);
    term_quiet(&s.term, 50, TERM_WAIT_MS);
    // a topic: the band above the viewport and the status band below it
    EXPECT_EQ(first_cell_not(1, 8, 77, 0x70), -1);
    EXPECT_EQ(first_cell_not(22, 8, 77, 0x70), -1);
    for (int row = 2; row <= 21; ++row) EXPECT_EQ(first_cell_not(row, 8, 77, 0x07), -1) << "row " << row;
    term_send(&s.term, TERM_KEY_PGDN);
    term_send(&s.term, TERM_KEY_DOWN);
    term_quiet(&s.term, 50, TERM_WAIT_MS);
    for (int row = 2; row <= 21; ++row) EXPECT_EQ(first_cell_not(row, 8, 77, 0x07), -1) << "row " << row;
    EXPECT_EQ(first_cell_not(22, 8, 77, 0x70), -1);
}

// The error box is solid reverse video, without holes, and gives the screen back.
TEST_P(OtherTerminal, ErrorBoxHasNoHoles) {
    std::string before = term_screen_text(&s.term, 0, 24);
    term_send(&s.term, TERM_KEY_F1);
    ASSERT_EQ(session_wait_text(&s, "A-Z = First letter of an Quorvel function"), 0);
    term_send(&s.term, "9");
    ASSERT_EQ(session_wait_text(&s, "Error: Unrecognized entry ... please redo"), 0);
    term_quiet(&s.term, 50, TERM_WAIT_MS);
    for (int row = 17; row <= 20; ++row) EXPECT_EQ(first_cell_not(row, 0, 78, 0x70), -1) << "row " << row;
    term_send(&s.term, "x");
    ASSERT_EQ(term_wait(&s.term, [](Term* t) {
        return term_screen_text(t, 0, 24).find("Error:") == std::string::npos;
    }, TERM_WAIT_MS), 0);
    term_send(&s.term, TERM_KEY_ESC);
    ASSERT_EQ(session_wait_menu(&s), 0);
    term_quiet(&s.term, 50, TERM_WAIT_MS);
    EXPECT_EQ(term_screen_text(&s.term, 0, 24), before);
    for (int row = 6; row <= 20; ++row) EXPECT_EQ(first_cell_not(row, 0, 79, 0x07), -1) << "row " << row;
}

// The input field is highlighted across its 78 cells before and after typing.
TEST_P(OtherTerminal, InputFieldIsHighlightedWhole) {
    term_send(&s.term, "c");
    ASSERT_EQ(session_wait_text(&s, "that you wish to copy from: "), 0);
    term_quiet(&s.term, 50, TERM_WAIT_MS);
    EXPECT_EQ(first_cell_not(24, 0, 77, 0x70), -1);
    EXPECT_EQ(term_cell_attr(&s.term, 24, 78), 0x07);
    term_send(&s.term, "a.txt");
    ASSERT_EQ(term_wait_text(&s.term, 24, "a.txt", TERM_WAIT_MS), 0);
    term_quiet(&s.term, 50, TERM_WAIT_MS);
    EXPECT_EQ(first_cell_not(24, 0, 77, 0x70), -1);
}

INSTANTIATE_TEST_SUITE_P(Terms, OtherTerminal, ::testing::Values("screen", "vt220"));

// A terminal that cannot place the cursor is refused as a non-terminal is, with a message.
TEST(Terminals, DumbTerminalIsRefusedWithStatus4) {
    Session s;
    session_make_dir(&s);
    ASSERT_EQ(term_start(&s.term, QVMENU, {}, { "PATH=/usr/bin:/bin", "TERM=dumb" }, s.dir.c_str()), 0);
    int status = -1;
    ASSERT_EQ(term_wait_exit(&s.term, TERM_WAIT_MS, &status), 0);
    EXPECT_EQ(status, 4);
    EXPECT_NE(term_screen_text(&s.term, 0, 24).find("qvmenu: this terminal (TERM=dumb) cannot place the cursor"),
              std::string::npos);
    session_end(&s);
}

// A TERM without a terminfo entry (a new terminal over ssh) still gets the menu.
TEST(Terminals, UnknownTermStillDrawsTheMenu) {
    for (const char* term : { "TERM=qv-no-such-terminal", "-TERM" }) {
        SCOPED_TRACE(term);
        Session s;
        session_make_dir(&s);
        ASSERT_EQ(term_start(&s.term, QVMENU, {}, { "PATH=/usr/bin:/bin", term }, s.dir.c_str()), 0);
        EXPECT_EQ(session_wait_menu(&s), 0) << term_screen_text(&s.term, 0, 24);
        EXPECT_EQ(term_cell_attr(&s.term, 21, 58), 0x70);
        session_end(&s);
    }
}

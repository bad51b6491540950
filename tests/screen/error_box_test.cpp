/*
 * Queues keys, calls error_box, and then inspects the frames captured at its key reads, because
 * the box is already gone when the call returns. A key that ends the wait must be queued before
 * each call. The tests share the display, the window depth and the captured frames, which the
 * fixture resets before each one.
 */
#include <gtest/gtest.h>

#include "screen/error_box.h"
#include "screen/video.h"
#include "screen/window.h"
#include "support/screen_fixture.h"

class ErrorBox : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_screen();
        while (window_depth > 0) close_window();
        // Filled after the windows are closed, since closing one puts back the cells it covered
        // and would overwrite the pattern.
        fill_distinct_rows();
        watch_key_reads();
    }
    void TearDown() override { stop_watching_key_reads(); }
};

// Finds the box by its left edge, character 219 in column 0, so the background must not hold that
// character there. Gives -1 when no row has it.
static int box_rows_top(const Frame& f) {
    for (int r = 0; r < DISPLAY_ROWS; ++r)
        if (cell_char(f.cells[r][0]) == 219) return r;
    return -1;
}

TEST_F(ErrorBox, OpensClearOfTheCursorRow) {
    struct Case { int cursor_row, top; };
    // The rows sit on both sides of each switch. The box is four rows high: with the cursor on row
    // 8 it covers 13 to 16, on row 9 it covers 17 to 20, and from row 17 on it covers 5 to 8.
    const Case cases[] = { { 0, 13 }, { 8, 13 }, { 9, 17 }, { 16, 17 }, { 17, 5 }, { 24, 5 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.cursor_row);
        // SetUp runs once for the whole table, so frames of the previous case would spoil the
        // count below.
        frames_at_keys().clear();
        set_cursor(c.cursor_row, 30);
        console_script_key('x');
        error_box(ERR_ONE_TARGET);
        ASSERT_EQ(frames_at_keys().size(), 1u);
        EXPECT_EQ(box_rows_top(frames_at_keys()[0]), c.top);
        EXPECT_EQ(cell_char(frames_at_keys()[0].cells[c.top + 3][0]), 219);
    }
}

TEST_F(ErrorBox, ShowsTheMessageInReverseOfTheTopLeftCellAndGivesAllBack) {
    display_set_cursor(0, 0);
    // Attribute 0x07 with its two colour halves swapped is the 0x70 expected of the box.
    display_write_cells('A', 0x07, 1);
    Frame before;
    snapshot(&before);
    set_cursor(3, 44);
    int beeps = display_beep_count();
    console_script_key('x');
    error_box(ERR_ONE_TARGET);
    const Frame& open = frames_at_keys().at(0);
    EXPECT_EQ(frame_row(open, 14).substr(0, 52), "\xDB Error: Only one destination target name is allowed");
    EXPECT_EQ(frame_row(open, 15).substr(0, 28), "\xDB Hit any key to continue...");
    EXPECT_EQ(cell_attr(open.cells[14][5]), 0x70);
    EXPECT_EQ(cell_attr(open.cells[13][40]), 0x70);
    EXPECT_EQ(cell_attr(open.cells[15][60]), 0x70);
    EXPECT_EQ(cell_char(open.cells[14][79]), 'A' + 14);    // column 79 is not the box's
    EXPECT_EQ(display_beep_count(), beeps + 1);
    EXPECT_TRUE(same_cells(before, display_frame()));
    EXPECT_EQ(cursor_pos(), (Pos{ 3, 44 }));
    EXPECT_EQ(window_depth, 0);
}

// An extended key arrives as two reads; if the box took only the first, the second half would come
// out of read_key in place of 'z'.
TEST_F(ErrorBox, ExtendedKeyIsTakenWhole) {
    console_script_key(KEY_UP);
    console_script_key('z');
    error_box(ERR_UNRECOGNIZED);
    EXPECT_EQ(console_script_left(), 1);
    EXPECT_EQ(read_key(), 'z');
}

// A paste is no key to go on with: refused with a beep, and the box waits for a key.
TEST_F(ErrorBox, PasteIsRefusedAndTheBoxStillWaits) {
    console_script_paste("y\r", 2);
    console_script_key('z');
    // Stays queued after 'z' closes the box; reading it back shows that nothing of the paste was
    // left in front of it.
    console_script_key('q');
    int beeps = display_beep_count();
    error_box(ERR_UNRECOGNIZED);
    EXPECT_EQ(display_beep_count(), beeps + 2);   // the box's own, and the paste's
    EXPECT_EQ(console_script_left(), 1);
    EXPECT_EQ(read_key(), 'q');
}

TEST_F(ErrorBox, MessagesByCode) {
    struct Case { int code; const char* shown; };
    const Case cases[] = {
        { ERR_BAD_FUNCTION, "Error: illegal input. Please enter function name or number." },
        { ERR_TOPIC_NOT_FOUND, "Error: Error in help file.  That function not found" },
        { ERR_NO_HELP_FILE, "Error: Help file 'QV.HLP' not found on path" },
        { 99, "Error:         " },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        frames_at_keys().clear();
        // Row 20 puts the top of the box on row 5, hence the message on row 6 and the prompt on
        // row 7.
        set_cursor(20, 0);
        console_script_key(' ');
        error_box(c.code);
        std::string row = frame_row(frames_at_keys().at(0), 6);
        EXPECT_EQ(row.substr(2, std::string(c.shown).size()), c.shown);
        EXPECT_EQ(frame_row(frames_at_keys().at(0), 7).substr(2, 26), "Hit any key to continue...");
    }
}

TEST_F(ErrorBox, OverTheHelpWindowIsTheSecondLevel) {
    open_window(BOX_STYLE_SINGLE, 0x70, 0x07, 0, 7, 23, 78);
    Frame with_help;
    snapshot(&with_help);
    set_cursor(12, 47);
    console_script_key('x');
    error_box(ERR_UNRECOGNIZED);
    EXPECT_TRUE(same_cells(with_help, display_frame()));
    EXPECT_EQ(window_depth, 1);
    close_window();
}

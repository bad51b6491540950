/*
 * Checks the display primitives on a screen whose rows start with different letters, row r with
 * 'A' + r, so a moved row can be recognised by its first cell.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/display.h"
#include "support/screen_fixture.h"

class Display : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_screen();
        fill_distinct_rows();
    }
};

TEST_F(Display, ScrollsMoveOnlyTheirRectangle) {
    // Rows 5 to 10 move up by two: row 5 takes old row 7, row 8 takes old row 10, rows 9 and 10 go
    // blank, and row 11 stays.
    display_scroll_up(2, 5, 0, 10, DISPLAY_COLS - 1, 0x07);
    EXPECT_EQ(screen_row(5)[0], 'A' + 7);
    EXPECT_EQ(screen_row(8)[0], 'A' + 10);
    EXPECT_EQ(screen_row(9)[0], ' ');
    EXPECT_EQ(screen_row(11)[0], 'A' + 11);
    display_scroll_down(1, 5, 0, 10, DISPLAY_COLS - 1, 0x07);
    EXPECT_EQ(screen_row(5)[0], ' ');
    EXPECT_EQ(screen_row(6)[0], 'A' + 7);
    // A count of 0 blanks the whole rectangle in the given attribute.
    display_scroll_up(0, 12, 0, 12, DISPLAY_COLS - 1, 0x4E);     // one row blanked
    EXPECT_EQ(screen_row(12), std::string(80, ' '));
    EXPECT_EQ(attr_at(12, 40), 0x4E);
    EXPECT_EQ(screen_row(13)[0], 'A' + 13);
}

TEST_F(Display, CellsAtTheCursorDoNotMoveIt) {
    display_set_cursor(6, 4);
    display_write_cells('x', 0x4E, 3);
    int ch, attr;
    display_read_cell(&ch, &attr);
    EXPECT_EQ(ch, 'x');
    EXPECT_EQ(attr, 0x4E);
    // Row 6 is filled with G; columns 4 to 6 are overwritten and both neighbours stay.
    EXPECT_EQ(screen_row(6).substr(3, 5), "GxxxG");
    EXPECT_EQ(cursor_pos(), (Pos{ 6, 4 }));
}

TEST_F(Display, BeepChangesNothing) {
    Frame before;
    display_set_cursor(3, 3);
    snapshot(&before);
    int beeps = display_beep_count();
    display_teletype(7);
    EXPECT_EQ(display_beep_count(), beeps + 1);
    EXPECT_TRUE(same_cells(before, display_frame()));
    EXPECT_EQ(cursor_pos(), (Pos{ 3, 3 }));
}

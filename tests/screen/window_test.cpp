/*
 * Opens and closes windows and checks that each close puts back the cells that were beneath. The
 * state is global: window_depth counts the open windows and window_stack holds their records and
 * saved cells, with the first window at index 1. Since a window saves whatever is on screen when
 * it opens, including other windows, the last one opened has to be closed first.
 */
#include <gtest/gtest.h>

#include <vector>

#include "help/pager.h"
#include "screen/video.h"
#include "screen/window.h"
#include "support/screen_fixture.h"

class Windows : public ::testing::Test {
protected:
    // Windows still open from an earlier test are closed before the rows are painted, because
    // closing writes saved cells back and would spoil the reference frame.
    void SetUp() override {
        fresh_screen();
        while (window_depth > 0) close_window();
        fill_distinct_rows();
        snapshot(&before);
    }
    Frame before;
};

// Cells outside the rectangle are as they were in the reference frame.
static bool outside_unchanged(const Frame& ref, int top, int left, int bottom, int right) {
    for (int r = 0; r < DISPLAY_ROWS; ++r)
        for (int c = 0; c < DISPLAY_COLS; ++c) {
            bool inside = r >= top && r <= bottom && c >= left && c <= right;
            // Whole cells are compared, so a changed attribute counts as much as a changed
            // character.
            if (!inside && display_frame().cells[r][c] != ref.cells[r][c]) return false;
        }
    return true;
}

// The two attributes are for the frame and the interior, followed by top, left, bottom and right.
// The result is the new depth.
TEST_F(Windows, HelpWindowOpensFramedAndClosesBackToTheScreenBeneath) {
    EXPECT_EQ(open_window(BOX_STYLE_SINGLE, 0x70, 0x07, 0, 7, 23, 78), 1);
    EXPECT_TRUE(outside_unchanged(before, 0, 7, 23, 78));
    EXPECT_EQ(char_at(0, 7), 218);
    EXPECT_EQ(char_at(0, 8), 196);
    EXPECT_EQ(char_at(0, 78), 191);
    EXPECT_EQ(char_at(12, 7), 179);
    EXPECT_EQ(char_at(23, 7), 192);
    EXPECT_EQ(char_at(23, 78), 217);
    EXPECT_EQ(attr_at(0, 40), 0x70);
    EXPECT_EQ(char_at(5, 40), ' ');
    EXPECT_EQ(attr_at(5, 40), 0x07);
    EXPECT_EQ(cursor_pos(), (Pos{ 1, 8 }));
    // The saved area begins with its own rectangle in the order left, top, right, bottom, which is
    // not the order open_window takes.
    const uint16_t* area = window_stack[1].saved_area;
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area[0], 7);
    EXPECT_EQ(area[1], 0);
    EXPECT_EQ(area[2], 78);
    EXPECT_EQ(area[3], 23);
    close_window();
    EXPECT_EQ(window_depth, 0);
    EXPECT_TRUE(same_cells(before, display_frame()));
}

// The second box overlaps the first, so its saved area holds part of the help window. Closing it
// must bring back the help text, and only the next close brings back the rows beneath.
TEST_F(Windows, BoxOverHelpWindowClosesInTurn) {
    open_window(BOX_STYLE_SINGLE, 0x70, 0x07, 0, 7, 23, 78);
    set_cursor(5, 20);
    con_puts("help text here");
    Frame with_help;
    snapshot(&with_help);
    EXPECT_EQ(open_window(BOX_STYLE_SOLID, 0x70, 0x70, 17, 0, 20, 78), 2);
    EXPECT_EQ(char_at(17, 0), 219);
    EXPECT_EQ(char_at(17, 1), 223);
    EXPECT_EQ(char_at(20, 1), 220);
    close_window();
    EXPECT_TRUE(same_cells(with_help, display_frame()));
    close_window();
    EXPECT_TRUE(same_cells(before, display_frame()));
}

// Top -1 becomes 0 and right 85 becomes the last column, both in the record and in the saved
// rectangle. The cursor is still placed from the top as given, -1 plus 1, and so lands on the
// frame row.
TEST_F(Windows, CoordinatesOffTheScreenAreClamped) {
    open_window(BOX_STYLE_DOUBLE, 0x1F, 0x17, -1, 2, 10, 85);
    const Window* w = window_stack[window_depth].window;
    EXPECT_EQ(w->top, 0);
    EXPECT_EQ(w->right, SCREEN_LAST_COL);
    EXPECT_EQ(char_at(0, 2), 201);
    EXPECT_EQ(char_at(0, SCREEN_LAST_COL), 187);
    EXPECT_EQ(char_at(10, 2), 200);
    EXPECT_EQ(char_at(5, SCREEN_LAST_COL), 186);
    EXPECT_TRUE(outside_unchanged(before, 0, 2, 10, SCREEN_LAST_COL));
    EXPECT_EQ(cursor_pos(), (Pos{ 0, 3 }));             // one below and right of the corner as asked
    const uint16_t* area = window_stack[window_depth].saved_area;
    EXPECT_EQ(std::vector<int>(area, area + 4), (std::vector<int>{ 2, 0, SCREEN_LAST_COL, 10 }));   // left, top, right, bottom
    close_window();
    EXPECT_TRUE(same_cells(before, display_frame()));
}

// Three rows by three columns leave only the cell at 4,4 for the interior.
TEST_F(Windows, SmallestWindowHasOneInteriorCell) {
    open_window(BOX_STYLE_SINGLE, 0x70, 0x4E, 3, 3, 5, 5);
    EXPECT_EQ(frame_row(display_frame(), 3).substr(3, 3), "\xDA\xC4\xBF");
    EXPECT_EQ(frame_row(display_frame(), 4).substr(3, 3), "\xB3 \xB3");
    EXPECT_EQ(attr_at(4, 4), 0x4E);
    EXPECT_EQ(frame_row(display_frame(), 5).substr(3, 3), "\xC0\xC4\xD9");
    close_window();
    EXPECT_TRUE(same_cells(before, display_frame()));
}

TEST_F(Windows, SixthWindowReplacesTheFifth) {
    for (int i = 0; i < 5; ++i) open_window(BOX_STYLE_SINGLE, 0x70, 0x07, i, i * 2, i + 5, i * 2 + 20);
    Frame four_open;
    // The fifth window is closed to get a frame with four open, then opened again at the same
    // place.
    close_window();
    snapshot(&four_open);
    open_window(BOX_STYLE_SINGLE, 0x70, 0x07, 4, 8, 9, 28);
    // Five levels is the limit. The sixth call closes the fifth window before it opens its own, so
    // the result is 5 again and the area outside the new box looks as it did with four open.
    EXPECT_EQ(open_window(BOX_STYLE_SOLID, 0x70, 0x70, 15, 40, 20, 70), 5);
    EXPECT_EQ(window_depth, 5);
    EXPECT_TRUE(outside_unchanged(four_open, 15, 40, 20, 70));
    while (window_depth > 0) close_window();
    EXPECT_TRUE(same_cells(before, display_frame()));
}

TEST_F(Windows, ClosingMarksTheHelpStatusStaleAndNothingOpenIsHarmless) {
    // Set to another state first, so that the change to STATUS_STALE can only come from the close.
    help_view.status_state = STATUS_END;
    open_window(BOX_STYLE_SINGLE, 0x70, 0x07, 2, 2, 6, 30);
    close_window();
    EXPECT_EQ(help_view.status_state, STATUS_STALE);
    close_window();
    EXPECT_EQ(window_depth, 0);
    EXPECT_TRUE(same_cells(before, display_frame()));
}

// A window that cannot save what lies beneath is still drawn and still counted, so callers can
// pair each open with a close whether or not storage was found.
TEST_F(Windows, NoStorageSaysSoAndKeepsLevelsInStep) {
    set_cursor(SCREEN_LAST_ROW, 0);
    window_fail_next_allocation(WINDOW_RECORD);     // a spare record serves
    EXPECT_EQ(open_window(BOX_STYLE_SINGLE, 0x70, 0x07, 2, 2, 6, 30), 1);
    ASSERT_NE(window_stack[1].window, nullptr);
    EXPECT_EQ(window_stack[1].window->bottom, 6);
    EXPECT_NE(window_stack[1].saved_area, nullptr);
    window_fail_next_allocation(WINDOW_SAVED_AREA);
    // The first window moved the cursor into its interior, so it is set again; the message is
    // looked for on the bottom row.
    set_cursor(SCREEN_LAST_ROW, 0);
    EXPECT_EQ(open_window(BOX_STYLE_SINGLE, 0x70, 0x07, 10, 2, 14, 30), 2);
    EXPECT_EQ(window_stack[2].saved_area, nullptr);
    EXPECT_EQ(screen_row(SCREEN_LAST_ROW).substr(0, 54), "There is not enough memory to allocate screen storage.");
    close_window();
    EXPECT_EQ(window_depth, 1);
    EXPECT_EQ(char_at(10, 2), 218);         // nothing was saved, so nothing is restored
    close_window();
    EXPECT_EQ(window_depth, 0);
    // The first window did have a saved area, so its corner gives way to row 2's own C.
    EXPECT_EQ(char_at(2, 2), 'A' + 2);
}

/*
 * Checks the cell-level screen functions by their effect on one shared screen and cursor. The
 * fixture paints each row with its own letter and attribute, 'A' plus the row and 0x10 plus the
 * row, so row 3 is full of D in 0x13 and a cell that moved can be told by its content. Several
 * functions also leave the cursor in a fixed place, which later calls may build on, so its
 * position is checked along with the cells.
 */
#include <gtest/gtest.h>

#include "screen/video.h"
#include "screen/window.h"
#include "support/screen_fixture.h"

class Video : public ::testing::Test {
protected:
    void SetUp() override {
        fresh_screen();
        fill_distinct_rows();
    }
};

// The two halves of the attribute change places and the intensity bit of the old foreground is
// lost: 0x4E has background 4 and foreground 14, which drops to 6, giving 0x64. The top bit of the
// background survives as intensity, so 0x8F becomes 0x78.
TEST(ReverseAttr, ExchangesColoursAndDropsIntensity) {
    struct Case { int a, want; };
    const Case cases[] = {
        { 0x00, 0x00 }, { 0x07, 0x70 }, { 0x0F, 0x70 }, { 0x17, 0x71 }, { 0x1F, 0x71 },
        { 0x4E, 0x64 }, { 0x70, 0x07 }, { 0x8F, 0x78 }, { 0xF0, 0x0F }, { 0xFF, 0x7F },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.a);
        EXPECT_EQ(reverse_attr(c.a), c.want);
    }
    // Reversing is therefore not its own inverse: 0x1F goes to 0x71 and comes back as 0x17.
    EXPECT_EQ(reverse_attr(reverse_attr(0x1F)), 0x17);
}

// Inverting is an exclusive or with a mask, so a second call undoes the first as long as text
// written in between keeps the attribute it finds.
TEST_F(Video, InvertTwiceGivesBackAttributesEvenAfterTextWasWritten) {
    invert_cells(3, 10, 5);
    EXPECT_EQ(attr_at(3, 10), 0x13 ^ ATTR_INVERT_MASK);
    EXPECT_EQ(attr_at(3, 15), 0x13);
    con_puts("xyz");                       // typed text takes the highlight
    EXPECT_EQ(attr_at(3, 11), 0x13 ^ ATTR_INVERT_MASK);
    invert_cells(3, 10, 5);
    for (int c = 10; c < 15; ++c) EXPECT_EQ(attr_at(3, c), 0x13);
    EXPECT_EQ(screen_row(3).substr(10, 5), "xyzDD");
    EXPECT_EQ(cursor_pos(), (Pos{ 3, 10 }));
}

TEST_F(Video, InvertOfNoCellsOnlyMovesTheCursor) {
    Frame before;
    snapshot(&before);
    invert_cells(7, 9, 0);
    EXPECT_TRUE(same_cells(before, display_frame()));
    EXPECT_EQ(cursor_pos(), (Pos{ 7, 9 }));
}

TEST_F(Video, ReadRunThenWriteRunRestoresAcrossRowEnds) {
    Cell saved[100];
    Frame before;
    snapshot(&before);
    read_run(4, 70, 100, saved);
    EXPECT_EQ(cursor_pos(), (Pos{ 6, 10 }));   // 10 on row 4, 80 on row 5, 10 on row 6
    // These three steps spoil exactly the 100 cells that were read: the end of row 4, all of row 5
    // and the start of row 6.
    scroll_up(0, 5, 0, 5, 79, 0x07);
    set_cursor(4, 70);
    write_cells('z', 0x07, 10);
    set_cursor(6, 0);
    write_cells('z', 0x07, 10);
    write_run(4, 70, 100, saved);
    EXPECT_TRUE(same_cells(before, display_frame()));
}

// The rectangle is rows 3 to 8, columns 10 to 20. The result is 0 for a plain step and 1 when the
// right edge stopped or turned it. Only the right edge is looked at here, so a cursor left of the
// rectangle simply moves from column 2 to 3.
TEST_F(Video, AdvanceCursorByMode) {
    struct Case { const char* name; int mode, row, col; int result, end_row, end_col; };
    const Case cases[] = {
        { "inside the row",         1,  5, 12,  0,  5, 13 },
        { "right edge, stay",      -1,  5, 20,  1,  5, 20 },
        { "right edge, same row",   0,  5, 20,  1,  5, 10 },
        { "right edge, next row",   1,  5, 20,  1,  6, 10 },
        { "left of the rectangle",  1,  9,  2,  0,  9,  3 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        set_cursor(c.row, c.col);
        EXPECT_EQ(advance_cursor(c.mode, 3, 10, 8, 20, 0x1E), c.result);
        EXPECT_EQ(cursor_pos(), (Pos{ c.end_row, c.end_col }));
    }
}

// With no row left below, the rectangle scrolls up by one and the result is -1. The cursor stays
// on the bottom row but returns to the left edge.
TEST_F(Video, AdvanceAtBottomRightScrollsTheRectangleOnly) {
    set_cursor(8, 20);
    EXPECT_EQ(advance_cursor(1, 3, 10, 8, 20, 0x1E), -1);
    EXPECT_EQ(cursor_pos(), (Pos{ 8, 10 }));
    EXPECT_EQ(char_at(3, 10), 'A' + 4);    // moved up
    EXPECT_EQ(char_at(3, 9), 'A' + 3);     // beside it: untouched
    EXPECT_EQ(char_at(8, 15), ' ');
    EXPECT_EQ(attr_at(8, 15), 0x1E);
    EXPECT_EQ(char_at(9, 15), 'A' + 9);
}

// A fill of 0 means no fill given: the new blank row takes the attribute of the cell at 8,20,
// which is 0x18.
TEST_F(Video, AdvanceWithNoFillBlanksInTheAttributeWhereTheStepBegan) {
    set_cursor(8, 20);
    advance_cursor(1, 3, 10, 8, 20, 0);
    EXPECT_EQ(attr_at(8, 12), 0x18);
}

TEST_F(Video, ClearWindowBlanksTheInteriorInItsFillEvenZero) {
    // The frame runs along rows 2 and 6 and columns 5 and 30, so the interior is rows 3 to 5,
    // columns 6 to 29. Here a fill of 0 is a real attribute, unlike in advance_cursor.
    Window w { 0, 0x70, 0x00, 2, 5, 6, 30 };
    clear_window(&w);
    EXPECT_EQ(char_at(3, 6), ' ');
    EXPECT_EQ(attr_at(3, 6), 0x00);
    EXPECT_EQ(attr_at(5, 29), 0x00);
    EXPECT_EQ(char_at(2, 6), 'A' + 2);     // the frame rows stay
    EXPECT_EQ(char_at(3, 5), 'A' + 3);
    EXPECT_EQ(char_at(3, 30), 'A' + 3);
}

// Hiding sets the 0x20 bit of the start line and showing clears it, so 0x06 and 0x26 are the same
// shape, visible and hidden.
TEST_F(Video, CursorShapesChangeOnlyTheStartLine) {
    struct Case { const char* name; void (*op)(); int start_before, start_after; };
    const Case cases[] = {
        { "block",     cursor_block,          0x06, 0x00 },
        { "underline", cursor_underline,      0x00, 0x05 },
        { "hide",      cursor_hide,           0x06, 0x26 },
        { "show",      cursor_show,           0x26, 0x06 },
        { "toggle",    cursor_toggle_visible, 0x06, 0x26 },
        { "toggle 2",  cursor_toggle_visible, 0x26, 0x06 },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        display_set_shape(c.start_before, 7);
        c.op();
        int s, e;
        display_get_cursor(nullptr, nullptr, &s, &e);
        EXPECT_EQ(s, c.start_after);
        EXPECT_EQ(e, 7);
    }
}

TEST_F(Video, StandardOutputKeepsAttributesAndScrollsAtTheBottom) {
    set_cursor(SCREEN_LAST_ROW, SCREEN_LAST_COL - 1);
    con_puts("xy");                        // the second lands on the last column, then wraps
    EXPECT_EQ(screen_row(23).substr(78), "xy");
    EXPECT_EQ(attr_at(23, 78), 0x10 + SCREEN_LAST_ROW);
    EXPECT_EQ(screen_row(0)[0], 'A' + 1);
    // The tab moves on to column 8, which leaves seven blanks between a and b.
    con_puts("a\tb\n");
    EXPECT_EQ(screen_row(23).substr(0, 10), "a       b ");
    EXPECT_EQ(cursor_pos(), (Pos{ SCREEN_LAST_ROW, 0 }));
}

/*
 * Cursor, scroll, cell and teletype calls change one picture in memory, and the terminal hears of
 * it only when the display is shown, beeps or is finished. Scrolls are also noted on the side, so
 * that the next rendering can send them as such; rendering uses the note up. Without an attached
 * terminal the picture and the beep count still change, but nothing is sent.
 */
#include "platform/display.h"

#include <cstring>
#include <string>

#include "platform/profile.h"
#include "platform/render.h"
#include "platform/terminal.h"

// Zero until display_reset runs: its cells are then character 0 in attribute 0, not blanks in
// 0x07.
static Frame frame;
static int beeps;
static int attached;
static Shown shown;
static ScrollHint hint;        // lines 0: nothing scrolled since the last show
static int hint_mixed;         // 1: several different scrolls; the writer gets no hint

void display_reset() {
    for (auto& row : frame.cells)
        for (auto& cell : row) cell = make_cell(' ', DISPLAY_BLANK_ATTR);
    frame.cursor_row = 0;
    frame.cursor_col = 0;
    frame.shape_start = 6;
    frame.shape_end = 7;
    beeps = 0;
    hint = {};
    hint_mixed = 0;
    render_init(&shown, terminal_utf8(), &profile_terminal());
}

const Frame& display_frame() { return frame; }

// Both values are cut to a byte, which keeps bit 5 of start, the mark of a hidden cursor.
void display_set_shape(int start, int end) {
    frame.shape_start = start & 0xFF;
    frame.shape_end = end & 0xFF;
}

// The position is cut to a byte but not to the screen: row 200 is kept, and -1 becomes 255. Code
// that uses the cursor to reach a cell must therefore check it first.
void display_set_cursor(int row, int col) {
    frame.cursor_row = row & 0xFF;
    frame.cursor_col = col & 0xFF;
}

void display_get_cursor(int* row, int* col, int* start, int* end) {
    if (row) *row = frame.cursor_row;
    if (col) *col = frame.cursor_col;
    if (start) *start = frame.shape_start;
    if (end) *end = frame.shape_end;
}

static int on_screen(int row, int col) {
    return row >= 0 && row < DISPLAY_ROWS && col >= 0 && col < DISPLAY_COLS;
}

// Adds up scrolls of one rectangle in one direction: two of 1 line up become one of 2. Another
// rectangle or the opposite direction sets hint_mixed, which holds until the next rendering.
static void note_scroll(int lines, int top, int left, int bottom, int right) {
    if (hint_mixed) return;
    if (hint.lines == 0) {
        hint = { lines, top, left, bottom, right };
        return;
    }
    int same = hint.top == top && hint.left == left && hint.bottom == bottom && hint.right == right;
    if (same && (hint.lines > 0) == (lines > 0)) hint.lines += lines;
    else hint_mixed = 1;
}

// Moves the rows of a rectangle by lines (> 0 up, < 0 down); 0 or more than its height blanks it.
static void scroll_rect(int lines, int top, int left, int bottom, int right, int attr) {
    // Byte arguments reach 255, so the rectangle is clipped to the screen before any cell is
    // touched; one wholly outside ends up empty and is left alone.
    if (top < 0) top = 0;
    if (left < 0) left = 0;
    if (bottom >= DISPLAY_ROWS) bottom = DISPLAY_ROWS - 1;
    if (right >= DISPLAY_COLS) right = DISPLAY_COLS - 1;
    if (top > bottom || left > right) return;
    int height = bottom - top + 1;
    int count = lines < 0 ? -lines : lines;
    // Blanking the whole rectangle leaves no row to move, so it is not noted as a scroll.
    if (count == 0 || count >= height) count = height;
    else note_scroll(lines, top, left, bottom, right);
    Cell blank = make_cell(' ', attr);
    int width = right - left + 1;
    if (lines >= 0) {
        // Copies from the top down, so each row is read before it is overwritten. With rows 5-10
        // and count 2, rows 7-10 move to 5-8, then 9-10 are blanked.
        for (int r = top; r <= bottom - count; ++r)
            std::memmove(&frame.cells[r][left], &frame.cells[r + count][left], width * sizeof(Cell));
        for (int r = bottom - count + 1; r <= bottom; ++r)
            for (int c = left; c <= right; ++c) frame.cells[r][c] = blank;
    } else {
        // The other direction must copy from the bottom up: with rows 5-10 and count 2, row 8 goes
        // to 10 first and row 5 to 7 last.
        for (int r = bottom; r >= top + count; --r)
            std::memmove(&frame.cells[r][left], &frame.cells[r - count][left], width * sizeof(Cell));
        for (int r = top; r < top + count; ++r)
            for (int c = left; c <= right; ++c) frame.cells[r][c] = blank;
    }
}

void display_scroll_up(int n, int top, int left, int bottom, int right, int attr) {
    scroll_rect(n & 0xFF, top & 0xFF, left & 0xFF, bottom & 0xFF, right & 0xFF, attr & 0xFF);
}

// A negative count is how scroll_rect is told to move down; n is cut to a byte before the sign is
// changed, so -1 counts as 255 and blanks the rectangle.
void display_scroll_down(int n, int top, int left, int bottom, int right, int attr) {
    int count = n & 0xFF;
    if (count == 0) {
        scroll_rect(0, top & 0xFF, left & 0xFF, bottom & 0xFF, right & 0xFF, attr & 0xFF);
        return;
    }
    scroll_rect(-count, top & 0xFF, left & 0xFF, bottom & 0xFF, right & 0xFF, attr & 0xFF);
}

void display_read_cell(int* ch, int* attr) {
    Cell cell = make_cell(' ', DISPLAY_BLANK_ATTR);
    // A cursor off the screen reads as a blank in 0x07.
    if (on_screen(frame.cursor_row, frame.cursor_col)) cell = frame.cells[frame.cursor_row][frame.cursor_col];
    if (ch) *ch = cell_char(cell);
    if (attr) *attr = cell_attr(cell);
}

// Stops at the right edge instead of wrapping: 5 cells from column 78 fill 78 and 79. An n of 0 or
// less writes nothing.
void display_write_cells(int ch, int attr, int n) {
    int row = frame.cursor_row;
    if (row >= DISPLAY_ROWS) return;
    for (int c = frame.cursor_col; c < DISPLAY_COLS && n > 0; ++c, --n)
        frame.cells[row][c] = make_cell(ch, attr);
}

// Moves down and keeps the column; the carriage return is a separate character.
static void line_feed() {
    if (frame.cursor_row < DISPLAY_ROWS - 1) {
        ++frame.cursor_row;
        return;
    }
    // The teletype opens the new bottom line in the attribute under the cursor.
    int attr = DISPLAY_BLANK_ATTR;
    display_read_cell(nullptr, &attr);
    scroll_rect(1, 0, 0, DISPLAY_ROWS - 1, DISPLAY_COLS - 1, attr);
    // Also brings back a cursor that was set below the last row.
    frame.cursor_row = DISPLAY_ROWS - 1;
}

static void beep() {
    ++beeps;
    if (!attached) return;
    // The picture goes out ahead of the bell, so the user sees what the beep is about.
    display_show();
    std::string bell;
    render_beep(&bell);
    terminal_write(bell.data(), int(bell.size()));
    terminal_flush();
}

void display_teletype(int ch) {
    ch &= 0xFF;
    switch (ch) {
    case 7: beep(); return;
    // Moves left without erasing, and stays put in column 0.
    case 8: if (frame.cursor_col > 0) --frame.cursor_col; return;
    case 10: line_feed(); return;
    case 13: frame.cursor_col = 0; return;
    default: break;
    }
    if (on_screen(frame.cursor_row, frame.cursor_col)) {
        Cell& cell = frame.cells[frame.cursor_row][frame.cursor_col];
        // Only the character changes; the colours already in the cell stay.
        cell = make_cell(ch, cell_attr(cell));
    }
    if (++frame.cursor_col >= DISPLAY_COLS) {
        // The column is reset first, so when the screen scrolls the new line takes its attribute
        // from column 0. Writing at row 24, column 79 scrolls at once.
        frame.cursor_col = 0;
        line_feed();
    }
}

int display_beep_count() { return beeps; }

void display_attach_terminal(int on) {
    attached = on;
    render_init(&shown, terminal_utf8(), &profile_terminal());
}

// Says so on a terminal too small for the display, instead of a broken picture; a terminal
// of 24 rows shows the display through a view of 24 rows. Returns 1 while the notice shows.
static int show_size_notice(std::string* out) {
    int rows = 0, cols = 0;
    terminal_size(&rows, &cols);
    if (rows >= DISPLAY_VIEW_ROWS && cols >= DISPLAY_COLS) {
        // With 24 rows and the cursor on row 24, the view starts at row 1 and leaves out row 0;
        // with 25 or more, the whole display is shown.
        int view_rows = rows >= DISPLAY_ROWS ? DISPLAY_ROWS : DISPLAY_VIEW_ROWS;
        // the last row comes into view while the cursor is on it
        int view_top = view_rows < DISPLAY_ROWS && frame.cursor_row == DISPLAY_ROWS - 1 ? 1 : 0;
        render_set_view(&shown, view_rows, view_top, out);
        return 0;
    }
    render_size_notice(&shown, rows, cols, out);
    return 1;
}

int display_showing_notice() { return attached && shown.notice; }

void display_repaint() { render_forget(&shown); }

// The hint is passed on only when all scrolls since the last call could be added up, and is
// cleared either way: it describes changes since that call and would be wrong for the next.
void display_render(Shown* to, std::string* out) {
    render_changes(to, frame, hint.lines != 0 && !hint_mixed ? &hint : nullptr, out);
    hint = {};
    hint_mixed = 0;
}

void display_show() {
    if (!attached) return;
    if (terminal_raw_on() != 0) return;
    // Must come before the drawing below, which otherwise would send only differences from a
    // picture the terminal may no longer hold.
    if (terminal_changed()) render_forget(&shown);
    std::string out;
    // While the notice shows, the display is not rendered and scroll notes keep adding up.
    if (!show_size_notice(&out)) display_render(&shown, &out);
    terminal_write(out.data(), int(out.size()));
    terminal_flush();
}

// Sends no pending changes to the picture; a caller that wants them seen calls display_show first.
void display_finish(int below) {
    if (!attached) return;
    std::string out;
    render_finish(&shown, below, &out);
    terminal_write(out.data(), int(out.size()));
    terminal_flush();
}

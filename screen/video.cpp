/*
 * Turns the shell's screen and keyboard requests into calls on the platform's display, console and
 * program layers, narrowing values to bytes where needed. Cell work goes through the display's one
 * cursor: callers place it, then read or write there. Runs step it with advance_cursor, which
 * wraps and scrolls. The only state kept here is the fill that clear_window leaves for later runs.
 */
#include "screen/video.h"

#include <cstdarg>
#include <cstring>

#include "platform/console.h"
#include "platform/program.h"
#include "platform/terminal.h"
#include "screen/window_record.h"

// The fill of the window last given to clear_window: a run that passes the last cell of
// the screen opens the new bottom row in it.
static int last_window_fill;

int open_screen() {
    int opened = program_init();
    if (opened == TERMINAL_NO_CURSOR) return SCREEN_NO_CURSOR;
    // Every failure other than a missing cursor ability is reported as no terminal.
    return opened == 0 ? 0 : SCREEN_NO_TERMINAL;
}

void set_cursor(int row, int col) { display_set_cursor(row & 0xFF, col & 0xFF); }

void get_cursor(int16_t* row, int16_t* col) {
    int r = 0, c = 0;
    display_get_cursor(&r, &c, nullptr, nullptr);
    *row = int16_t(r);
    *col = int16_t(c);
}

void scroll_up(int n, int top, int left, int bottom, int right, int attr) {
    display_scroll_up(n, top, left, bottom, right, attr);
}

void scroll_down(int n, int top, int left, int bottom, int right, int attr) {
    display_scroll_down(n, top, left, bottom, right, attr);
}

void clear_window(const Window* w) {
    last_window_fill = w->fill_attr & 0xFF;
    // The bounds are moved in by one on each side, so the frame lines stay.
    scroll_up(0, w->top + 1, w->left + 1, w->bottom - 1, w->right - 1, w->fill_attr);
}

void read_cell(int16_t* ch, int16_t* attr) {
    int c = 0, a = 0;
    display_read_cell(&c, &a);
    *ch = int16_t(c);
    *attr = int16_t(a);
}

void write_cells(int ch, int attr, int n) { display_write_cells(ch & 0xFF, attr & 0xFF, n); }

// At the right edge, a negative mode leaves the cursor there, 0 returns it to left on the same
// row, and a positive mode goes to the next row, scrolling the rectangle once bottom is reached.
int advance_cursor(int mode, int top, int left, int bottom, int right, int fill) {
    int16_t row = 0, col = 0;
    get_cursor(&row, &col);
    if (col < right) {
        set_cursor(row, col + 1);
        return 0;
    }
    if (mode < 0) return 1;
    if (mode == 0) {
        set_cursor(row, left);
        return 1;
    }
    if (row < bottom) {
        set_cursor(row + 1, left);
        return 1;
    }
    int attr = fill;
    // A fill of 0 means the attribute under the cursor, so it must be read before the scroll moves
    // that cell.
    if (attr == 0) {
        int16_t ch = 0, under = 0;
        read_cell(&ch, &under);
        attr = under;
    }
    scroll_up(1, top, left, bottom, right, attr);
    set_cursor(bottom, left);
    return -1;
}

void read_run(int row, int col, int n, Cell* buf) {
    set_cursor(row, col);
    for (int i = 0; i < n; ++i) {
        int ch = 0, attr = 0;
        display_read_cell(&ch, &attr);
        // The cell is stored before the step, since stepping past the last screen cell scrolls
        // what is there.
        buf[i] = make_cell(ch, attr);
        advance_cursor(1, 0, 0, DISPLAY_ROWS - 1, DISPLAY_COLS - 1, last_window_fill);
    }
}

void write_run(int row, int col, int n, const Cell* buf) {
    set_cursor(row, col);
    for (int i = 0; i < n; ++i) {
        display_write_cells(cell_char(buf[i]), cell_attr(buf[i]), 1);
        advance_cursor(1, 0, 0, DISPLAY_ROWS - 1, DISPLAY_COLS - 1, last_window_fill);
    }
}

void tty_char(int ch) { display_teletype(ch & 0xFF); }

void beep() { tty_char(7); }

void invert_cells(int row, int col, int n) {
    for (int i = 0; i < n; ++i) {
        set_cursor(row, col + i);
        int ch = 0, attr = 0;
        display_read_cell(&ch, &attr);
        // XOR is its own inverse, so a second call over the same cells restores them: 0x07 becomes
        // 0x70, then 0x07 again.
        display_write_cells(ch, attr ^ ATTR_INVERT_MASK, 1);
    }
    set_cursor(row, col);
}

int reverse_attr(int a) {
    a &= 0xFF;
    // Bit 3, the foreground's intensity, is dropped, while bit 7 moves down to bit 3: 0x1F gives
    // 0x71.
    return (a >> 4) | ((a & 7) << 4);
}

// The cursor shape operations: each computes a new start line from the one the display has.
enum ShapeChange { SHAPE_SHOW, SHAPE_HIDE, SHAPE_BLOCK, SHAPE_UNDERLINE, SHAPE_TOGGLE };

// Sets the new start line for change; the end line stays as the display has it.
static void change_shape(ShapeChange change) {
    int s = 0, e = 0;
    display_get_cursor(nullptr, nullptr, &s, &e);
    int start = s;
    switch (change) {
    case SHAPE_SHOW: start = s & ~0x20; break;
    // Bit 5 of the start line hides the cursor; the line number in the lower bits survives, so
    // showing it again brings back the same shape.
    case SHAPE_HIDE: start = s | 0x20; break;
    case SHAPE_BLOCK: start = 0; break;
    // With an end line of 7 the start becomes 5. Like the block shape, this replaces the whole
    // value, so a hidden cursor shows again.
    case SHAPE_UNDERLINE: start = e - 2; break;
    case SHAPE_TOGGLE: start = s ^ 0x20; break;
    }
    display_set_shape(start & 0xFF, e);
}

void cursor_show() { change_shape(SHAPE_SHOW); }
void cursor_hide() { change_shape(SHAPE_HIDE); }
void cursor_block() { change_shape(SHAPE_BLOCK); }
void cursor_underline() { change_shape(SHAPE_UNDERLINE); }
void cursor_toggle_visible() { change_shape(SHAPE_TOGGLE); }

int read_key() { return console_getch(); }

KeyCode read_keycode() {
    int ch = console_getch();
    if (ch != 0) return ch;
    // The second byte belongs to the same key and must be consumed here, or the next read would
    // take it for a character; 0 then 72 gives 572.
    return KEY_EXTENDED + console_getch();
}

int pasted_text(const char** text) {
    *text = console_paste().data();
    return int(console_paste().size());
}

void con_direct(int ch) { console_direct(ch); }

int con_printf(const char* format, ...) {
    va_list args;
    va_start(args, format);
    int len = console_vprintf(format, args);
    va_end(args);
    return len;
}

void con_puts(const char* text) { console_write(text, int(std::strlen(text))); }

int start_program(const char* path, char* const argv[]) { return program_start(path, argv); }

const char* own_dir() { return program_own_dir(); }

#pragma once
// The BIOS video services of display page 0, and the DOS console services, as the
// menu shell reaches them. The only door to the platform layer.
#include <cstdint>

#include "platform/display.h"
#include "platform/keys.h"
struct Window;

// The screen as the system sees it: rows 0-24, columns 0-79.
constexpr int SCREEN_LAST_ROW = DISPLAY_ROWS - 1;
constexpr int SCREEN_LAST_COL = DISPLAY_COLS - 1;

// The PC's normal attribute, light grey on black, and the highlight invert_cells makes of it.
constexpr int ATTR_INVERT_MASK = 0x77;
constexpr int ATTR_NORMAL = DISPLAY_BLANK_ATTR;
constexpr int ATTR_HIGHLIGHT = ATTR_NORMAL ^ ATTR_INVERT_MASK;

// Starts the platform for the menu shell: 0, SCREEN_NO_TERMINAL when standard input or
// output is no terminal, SCREEN_NO_CURSOR when the terminal cannot place the cursor.
constexpr int SCREEN_NO_TERMINAL = -1;
constexpr int SCREEN_NO_CURSOR = 1;
int open_screen();

// Cursor position (02h, 03h).
void set_cursor(int row, int col);
void get_cursor(int16_t* row, int16_t* col);

// Scrolling and blanking (06h, 07h): n = 0 blanks the rectangle.
void scroll_up(int n, int top, int left, int bottom, int right, int attr);
void scroll_down(int n, int top, int left, int bottom, int right, int attr);
// Blanks the interior of w in its fill attribute.
void clear_window(const Window* w);

// Single cells (08h, 09h): at the cursor, which does not move.
void read_cell(int16_t* ch, int16_t* attr);
void write_cells(int ch, int attr, int n);

// Runs of cells, one row of a rectangle per call; the cursor ends on the cell after the last.
void read_run(int row, int col, int n, Cell* buf);
void write_run(int row, int col, int n, const Cell* buf);

// One step right within a rectangle: 0 moved on the row; 1 wrapped or stayed; -1 scrolled.
int advance_cursor(int mode, int top, int left, int bottom, int right, int fill);

// Teletype output (0Eh): BEL beeps and moves nothing.
void tty_char(int ch);
// The beep of a refused key or an error: teletype output of BEL.
void beep();

// XORs the attributes of n cells with ATTR_INVERT_MASK; the cursor ends at (row, col).
void invert_cells(int row, int col, int n);
// The attribute with its foreground and background colours exchanged.
int reverse_attr(int a);

// Cursor shape (01h).
void cursor_show();
void cursor_hide();
void cursor_block();
void cursor_underline();
void cursor_toggle_visible();

// DOS console: one key without echo that honours Ctrl-C (08h); an extended key is 0, then its scan code.
int read_key();
// A whole key as a KeyCode: a second byte after 0 gives 500 plus it.
KeyCode read_keycode();
// The text of the paste that the KEY_PASTE read last stands for, as the PC's codes (0 for a
// character without one); returns its length.
int pasted_text(const char** text);
// Direct console output of one character (06h).
void con_direct(int ch);
// Standard output at the cursor.
int con_printf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void con_puts(const char* text);

// Program start in this one's place; returns only on failure (-1, errno set).
int start_program(const char* path, char* const argv[]);
// The folder that holds the running program.
const char* own_dir();

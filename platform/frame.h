#pragma once
// The PC's 80x25 text screen as a picture: its cells, cursor and cursor shape. The display
// holds one, the writer turns one into another; neither is needed to read the other's.
#include <cstdint>

constexpr int DISPLAY_ROWS = 25;
constexpr int DISPLAY_COLS = 80;
constexpr int DISPLAY_BLANK_ATTR = 0x07;
// The fewest rows of a terminal that shows the display: through a view of 24 of its rows.
constexpr int DISPLAY_VIEW_ROWS = 24;

// One screen cell: code page 437 character in the low byte, attribute in the high byte.
using Cell = uint16_t;

inline Cell make_cell(int ch, int attr) { return Cell((ch & 0xFF) | ((attr & 0xFF) << 8)); }
inline int cell_char(Cell c) { return c & 0xFF; }
inline int cell_attr(Cell c) { return (c >> 8) & 0xFF; }

// A whole picture of the screen: what the display holds, or what a terminal shows.
struct Frame {
    Cell cells[DISPLAY_ROWS][DISPLAY_COLS];
    int cursor_row;
    int cursor_col;
    int shape_start;   // bit 5 set: cursor not shown
    int shape_end;
};

// A rectangle scrolled since the terminal last showed the display; the writer may
// send it as a terminal scroll and repair only what the scroll got wrong.
struct ScrollHint {
    int lines;         // 0: no scroll; > 0 up, < 0 down
    int top, left, bottom, right;
};

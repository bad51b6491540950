#pragma once
// Helpers for tests over the headless display.
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/display.h"

// Row r as its characters.
inline std::string screen_row(int r) {
    std::string s;
    for (int c = 0; c < DISPLAY_COLS; ++c) s += char(cell_char(display_frame().cells[r][c]));
    return s;
}

// Rows top to bottom, each as a string.
inline std::vector<std::string> screen_text(int top, int bottom) {
    std::vector<std::string> rows;
    for (int r = top; r <= bottom; ++r) rows.push_back(screen_row(r));
    return rows;
}

inline int attr_at(int r, int c) { return cell_attr(display_frame().cells[r][c]); }
inline int char_at(int r, int c) { return cell_char(display_frame().cells[r][c]); }

inline void cursor_at(int* r, int* c) { display_get_cursor(r, c, nullptr, nullptr); }

// Fills every row so that each differs: row r holds 'A' + r in attribute 0x10 + r.
inline void fill_distinct_rows() {
    for (int r = 0; r < DISPLAY_ROWS; ++r) {
        display_set_cursor(r, 0);
        display_write_cells('A' + r, 0x10 + r, DISPLAY_COLS);
    }
    display_set_cursor(0, 0);
}

// A fresh headless screen with no keys left over.
inline void fresh_screen() {
    display_reset();
    while (console_script_left() > 0) {
        char drop[1];
        (void)drop;
        console_getch();
    }
}

inline void snapshot(Frame* out) { *out = display_frame(); }

inline bool same_cells(const Frame& a, const Frame& b) {
    for (int r = 0; r < DISPLAY_ROWS; ++r)
        for (int c = 0; c < DISPLAY_COLS; ++c)
            if (a.cells[r][c] != b.cells[r][c]) return false;
    return true;
}

#pragma once
// Helpers for tests over the headless display.
#include <string>
#include <vector>

#include "platform/console.h"
#include "platform/display.h"
#include "position.h"

// Row r of a picture as its characters.
inline std::string frame_row(const Frame& f, int r) {
    std::string s;
    for (int c = 0; c < DISPLAY_COLS; ++c) s += char(cell_char(f.cells[r][c]));
    return s;
}

// Row r of the display as its characters.
inline std::string screen_row(int r) { return frame_row(display_frame(), r); }

// The text without its trailing blanks.
inline std::string trimmed(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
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
inline Pos cursor_pos() {
    Pos p {};
    cursor_at(&p.row, &p.col);
    return p;
}
inline Pos cursor_of(const Frame& f) { return { f.cursor_row, f.cursor_col }; }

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
    console_set_read_hook(nullptr);
    display_reset();
    while (console_script_left() > 0) console_getch();
}

inline void snapshot(Frame* out) { *out = display_frame(); }

// How many cells differ between two pictures, characters and attributes alike.
inline int changed_cells(const Frame& a, const Frame& b) {
    int n = 0;
    for (int r = 0; r < DISPLAY_ROWS; ++r)
        for (int c = 0; c < DISPLAY_COLS; ++c) n += a.cells[r][c] != b.cells[r][c];
    return n;
}

inline bool same_cells(const Frame& a, const Frame& b) { return changed_cells(a, b) == 0; }

// The screens seen at each key read, for looking inside modal loops.
inline std::vector<Frame>& frames_at_keys() {
    static std::vector<Frame> frames;
    return frames;
}

inline void keep_frame_at_key() { frames_at_keys().push_back(display_frame()); }

// Starts keeping a picture of the screen at every key read.
inline void watch_key_reads() {
    frames_at_keys().clear();
    console_set_read_hook(keep_frame_at_key);
}

inline void stop_watching_key_reads() { console_set_read_hook(nullptr); }

#pragma once
// The menu's first screen as the ncurses peer (bench/peer/ncurses_screen.c) reads it, for
// the benchmarks that set the two side by side.
#include "tests/e2e/harness.h"

#include <fstream>
#include <string>
#include <vector>

constexpr int PEER_PROMPT_ROW = 21;
constexpr int PEER_ANSWER_COL = 58;
constexpr char PEER_PROMPT_TEXT[] = "Enter the first letter of the function you wish:";

// Text rows, an attribute letter a cell ('r' reverse, 'n' normal), the cursor.
struct Screen {
    std::vector<std::string> rows;
    std::vector<std::string> attrs;
    int cursor_row = 0, cursor_col = 0;
};

inline Screen screen_of(const Term* t) {
    Screen s;
    for (int r = 0; r < 25; ++r) {
        s.rows.push_back(term_row_text(t, r));
        std::string attrs;
        for (int c = 0; c < 80; ++c) attrs += term_cell_attr(t, r, c) == 0x70 ? 'r' : 'n';
        s.attrs.push_back(attrs);
    }
    term_cursor(t, &s.cursor_row, &s.cursor_col);
    return s;
}

inline bool same_screen(const Screen& a, const Screen& b) {
    return a.rows == b.rows && a.attrs == b.attrs && a.cursor_row == b.cursor_row && a.cursor_col == b.cursor_col;
}

inline void write_screen(const Screen& s, const std::string& path) {
    std::ofstream file(path);
    for (const auto& row : s.rows) file << row << "\n";
    for (const auto& row : s.attrs) file << row << "\n";
    file << s.cursor_row << " " << s.cursor_col << "\n";
}

// The menu's first screen stands: its question, and the cursor in the answer cell.
inline bool menu_screen_drawn(Term* t) {
    int row = -1, col = -1;
    term_cursor(t, &row, &col);
    return row == PEER_PROMPT_ROW && col == PEER_ANSWER_COL &&
           term_row_text(t, PEER_PROMPT_ROW).find(PEER_PROMPT_TEXT) != std::string::npos;
}

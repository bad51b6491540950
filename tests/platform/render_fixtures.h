#pragma once
// Frames the render tests and the render benchmark share: a menu's first screen and
// a help window scrolled beside the menu.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include "platform/display.h"

inline Frame blank_frame() {
    Frame f;
    for (auto& row : f.cells)
        for (auto& cell : row) cell = make_cell(' ', DISPLAY_BLANK_ATTR);
    f.cursor_row = f.cursor_col = 0;
    f.shape_start = 6;
    f.shape_end = 7;
    return f;
}

inline void put_text(Frame* f, int row, int col, const char* text, int attr) {
    for (; *text && col < DISPLAY_COLS; ++text, ++col)
        f->cells[row][col] = make_cell(static_cast<unsigned char>(*text), attr);
}

inline void put_run(Frame* f, int row, int col, int ch, int n, int attr) {
    for (int k = 0; k < n; ++k) f->cells[row][col + k] = make_cell(ch, attr);
}

// What the display's scroll services do to a rectangle.
inline void scroll_rect(Frame* f, const ScrollHint& h, int attr) {
    int height = h.bottom - h.top + 1;
    int n = std::min(h.lines < 0 ? -h.lines : h.lines, height);
    Frame before = *f;
    for (int r = h.top; r <= h.bottom; ++r) {
        int from = h.lines > 0 ? r + n : r - n;
        for (int c = h.left; c <= h.right; ++c)
            f->cells[r][c] = from >= h.top && from <= h.bottom ? before.cells[from][c] : make_cell(' ', attr);
    }
}

// A menu's first screen: a box over the title, rules, menu lines and the answer cell.
inline Frame first_screen() {
    Frame f = blank_frame();
    put_run(&f, 0, 1, 0xC4, 77, 0x07);
    put_run(&f, 3, 1, 0xC4, 77, 0x07);
    f.cells[0][0] = make_cell(0xDA, 0x07);
    f.cells[0][78] = make_cell(0xBF, 0x07);
    f.cells[3][0] = make_cell(0xC0, 0x07);
    f.cells[3][78] = make_cell(0xD9, 0x07);
    for (int r = 1; r <= 2; ++r) f.cells[r][0] = f.cells[r][78] = make_cell(0xB3, 0x07);
    put_text(&f, 1, 30, "Main Menu", 0x07);
    put_text(&f, 2, 24, "Accounts and office work", 0x07);
    put_run(&f, 5, 0, '-', 78, 0x07);
    put_run(&f, 19, 0, '-', 78, 0x07);
    const char* items[] = { "A  Accounts payable", "B  Accounts receivable", "C  General ledger",
                            "D  Payroll", "E  Word processing", "F  Spreadsheet", "G  Back up the disk",
                            "H  Leave the menu" };
    for (int k = 0; k < 8; ++k) put_text(&f, 7 + k, 10, items[k], 0x07);
    put_text(&f, 21, 20, "Choose a letter, then press Enter:", 0x07);
    f.cells[21][58] = make_cell(' ', 0x70);
    f.cursor_row = 21;
    f.cursor_col = 58;
    return f;
}

// Help text: line k of a long topic, up to `width` characters, its length varying.
inline std::string help_line(int k, int width) {
    static constexpr const char* words[] = { "the", "menu", "item", "press", "Enter", "to", "run", "program",
                                   "a", "file", "with", "Esc", "key", "returns", "help", "screen" };
    std::string line;
    uint32_t seed = uint32_t(k) * 2654435761u + 12345u;
    int target = width / 3 + int(seed % uint32_t(width - width / 3));
    while (true) {
        seed = seed * 1103515245u + 12345u;
        const char* word = words[(seed >> 16) % 16];
        if (int(line.size() + std::strlen(word)) + 1 > target) break;
        if (!line.empty()) line += ' ';
        line += word;
    }
    return line;
}

// The help window: a topic in columns 8-77 of rows 2-21 from line `first`, the menu's
// labels beside it, a rule and a scroll bar at the right.
inline Frame help_screen(int first) {
    static constexpr const char* labels[] = { "Accounts", "Payables", "Receive ", "Ledger  ", "Payroll ",
                                    "Letters ", "Reports ", "Budget  ", "Invoices", "Stock   ",
                                    "Orders  ", "Clients ", "Vendors ", "Taxes   ", "Backup  ",
                                    "Restore ", "Format  ", "Copy    ", "Print   ", "Mail    ",
                                    "Notes   ", "Diary   ", "Games   ", "Setup   ", "Quit    " };
    Frame f = blank_frame();
    put_text(&f, 0, 8, " Help: running a program", 0x1F);
    for (int r = 0; r < DISPLAY_ROWS; ++r) put_text(&f, r, 0, labels[r], 0x70);
    for (int r = 2; r <= 21; ++r) {
        put_text(&f, r, 8, help_line(first + r - 2, 70).c_str(), 0x07);
        f.cells[r][78] = make_cell(0xB3, 0x07);
        f.cells[r][79] = make_cell(0xB0, 0x07);
    }
    f.cells[2 + first % 20][79] = make_cell(0xDB, 0x07);
    put_text(&f, 23, 10, "PgUp PgDn: scroll   Esc: back to the menu", 0x07);
    f.cursor_row = 24;
    f.cursor_col = 0;
    f.shape_start = 0x20;
    return f;
}

// A full-width page of text: line `first` on at the top, one line to each row.
inline Frame text_screen(int first) {
    Frame f = blank_frame();
    for (int r = 0; r < DISPLAY_ROWS; ++r) put_text(&f, r, 0, help_line(first + r, 80).c_str(), 0x07);
    return f;
}

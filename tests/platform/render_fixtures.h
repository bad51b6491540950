#pragma once
// Frames the render tests and the render benchmark share: the menu's first screen and the
// help window over it as the system's own functions draw them on the headless display,
// and pages of plain text.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>
#include "help/pager.h"
#include "platform/display.h"
#include "screen/video.h"
#include "screen/window.h"
#include "shell/menu.h"
#include "shell/search_path.h"
#include "tests/support/scratch_dir.h"
#include "tests/support/screen_fixture.h"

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

// The screens at each key read while keys are answered at the menu's function prompt,
// from the first screen on; an extended key is two reads.
inline std::vector<Frame> menu_frames(const std::vector<KeyCode>& keys) {
    fresh_screen();
    while (window_depth > 0) close_window();
    normal_attr = ATTR_NORMAL;
    window_depth = 0;
    draw_menu_screen();
    for (KeyCode k : keys) console_script_key(k);
    watch_key_reads();
    KeyCode key = 0;
    read_menu_key(&key, -1);
    stop_watching_key_reads();
    return frames_at_keys();
}

// The menu's first screen, waiting for the function's letter in the answer cell.
inline Frame first_screen() { return menu_frames({ KEY_ESC }).at(0); }

constexpr int HELP_FIXTURE_LINES = 60;

// The help window over the menu with the COPY topic of a help file of HELP_FIXTURE_LINES lines
// (line k: help_line(k, 69)), its viewport from line first (0 to HELP_FIXTURE_LINES - 20) on:
// for first > 0 the line cursor has gone down to the last row and on.
inline Frame help_screen(int first) {
    ScratchDir scratch;
    if (enter_scratch_dir(&scratch, "qv-render-fixture") != 0) return blank_frame();
    std::ofstream file(scratch.dir + "/qv.hlp");
    file << ">>>\nCOPY\n";
    for (int k = 1; k < HELP_FIXTURE_LINES; ++k) file << help_line(k, HELP_TEXT_COLS) << "\n";
    file << ">>>\n";
    file.close();
    init_search_dirs();
    // 19 Downs take the line cursor from the viewport's first row to its last, each one more scrolls
    int downs = first > 0 ? 19 + first : 0;
    std::vector<KeyCode> keys = { KEY_F1, 'c' };
    keys.insert(keys.end(), size_t(downs), KEY_DOWN);
    keys.insert(keys.end(), { KEY_ESC, KEY_ESC });
    std::vector<Frame> frames = menu_frames(keys);
    leave_scratch_dir(&scratch);
    init_search_dirs();
    // F1 takes two reads at the prompt, 'c' one at the topic menu, each Down two in the pager
    return frames.at(size_t(3 + 2 * downs));
}

// A full-width page of text: line `first` on at the top, one line to each row.
inline Frame text_screen(int first) {
    Frame f = blank_frame();
    for (int r = 0; r < DISPLAY_ROWS; ++r) put_text(&f, r, 0, help_line(first + r, 80).c_str(), 0x07);
    return f;
}

#include "help/pager.h"

#include <cstring>

#include "screen/video.h"
#include "shell/menu.h"

HelpView help_view = { 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, STATUS_STALE };
char help_lines[HELP_LINE_SLOTS][HELP_SLOT_SIZE];

// Writes one character's glyph into the cell at col of cur_row, keeping the cell's attribute.
static void put_glyph(int ch, int col) {
    set_cursor(help_view.cur_row, col);
    int16_t under = 0, attr = 0;
    read_cell(&under, &attr);
    write_cells(ch, attr, 1);
}

// Text read from a file is drawn, never obeyed: a control byte (CR, BS, BEL, Esc) shows as
// its glyph, so nothing moves the cursor or writes outside the viewport. A tab still spaces
// to the next multiple of 8, as the loader measured it.
void print_line(const char* text) {
    int col = help_view.left_col + 1;
    const char* end = text;
    for (; *end && *end != '\n' && col <= help_view.right_col; ++end) {
        if (*end != '\t') {
            put_glyph(static_cast<unsigned char>(*end), col++);
            continue;
        }
        do put_glyph(' ', col++);
        while (col % 8 != 0 && col <= help_view.right_col);
    }
    set_cursor(help_view.cur_row, col);
    if (std::strchr(end, '\n')) con_puts("\n");
    con_puts("\n");
}

// The index of the line the cursor marks.
static int current_line() { return help_view.first_line + help_view.cur_row - help_view.top_row; }

// One line down or up: -1 no move, 0 the cursor row moved, 1 the viewport scrolled
// (the caller writes the line that came into view).
static int line_down() {
    HelpView& v = help_view;
    if (current_line() == v.last_line) return -1;
    if (v.cur_row < v.bottom_row) {
        ++v.cur_row;
        return 0;
    }
    scroll_up(1, v.top_row, v.left_col, v.bottom_row, v.right_col, normal_attr);
    ++v.first_line;
    ++v.bottom_line;
    return 1;
}

static int line_up() {
    HelpView& v = help_view;
    if (v.first_line == 0 && v.cur_row == v.top_row) return -1;
    if (v.cur_row > v.top_row) {
        --v.cur_row;
        return 0;
    }
    scroll_down(1, v.top_row, v.left_col, v.bottom_row, v.right_col, normal_attr);
    if (v.first_line > 0) {
        --v.first_line;
        --v.bottom_line;
    }
    return 1;
}

void show_page(int start) {
    HelpView& v = help_view;
    if (start < 0) start = 0;
    scroll_up(0, v.top_row, v.left_col, v.bottom_row, v.right_col, normal_attr);
    v.cur_row = v.top_row;
    v.first_line = int16_t(start);
    set_cursor(v.top_row, v.left_col);
    for (int i = 0; i <= v.span && start + i <= v.last_line; ++i) {
        print_line(help_lines[start + i]);
        if (i < v.span) line_down();
    }
    v.bottom_line = int16_t(v.first_line + v.span);
}

// Blanks the status band in band_attr.
static void clear_bottom_band() {
    int16_t row = 0, col = 0;
    get_cursor(&row, &col);
    int band = help_view.bottom_row + 1;
    scroll_up(0, band, help_view.left_col, band, help_view.right_col, help_view.band_attr);
    set_cursor(row, col);
}

void show_help_status() {
    int16_t row = 0, col = 0;
    get_cursor(&row, &col);
    cursor_hide();
    int more = help_view.bottom_line < help_view.last_line;
    int wanted = more ? STATUS_MORE : STATUS_END;
    set_cursor(help_view.bottom_row + 1, help_view.left_col + 1);
    if (help_view.status_state != wanted) {
        clear_bottom_band();
        con_puts(more ? "More..." : "End of message.");
        help_view.status_state = int16_t(wanted);
    }
    set_cursor(row, col);
    cursor_show();
}

static void key_down() {
    if (line_down() == 1) print_line(help_lines[help_view.bottom_line]);
}

static void key_up() {
    if (line_up() == 1) print_line(help_lines[help_view.first_line]);
}

// Acts on one key other than Esc and F1; a key the pager has no use for beeps.
static void pager_act(KeyCode key) {
    HelpView& v = help_view;
    switch (key) {
    case KEY_HOME:
        show_page(0);
        v.cur_row = v.top_row;
        break;
    case KEY_UP: key_up(); break;
    case KEY_PGUP:
        if (v.first_line == 0) {
            key_up();
            break;
        }
        show_page(v.first_line - v.span - 1);
        v.cur_row = v.bottom_row;
        break;
    case KEY_END:
        show_page(v.last_line - v.span);
        v.cur_row = int16_t(v.top_row + v.last_line - v.first_line);
        break;
    case KEY_DOWN: key_down(); break;
    case KEY_PGDN:
        if (v.bottom_line < v.last_line) show_page(v.first_line + v.span + 1);
        else key_down();
        break;
    default: beep(); break;
    }
}

KeyCode pager_keys() {
    for (;;) {
        show_help_status();
        KeyCode key = read_keycode();
        if (key == KEY_ESC || key == KEY_F1) return key;
        pager_act(key);
        set_cursor(help_view.cur_row, help_view.left_col);
    }
}

#include "help/help.h"

#include <iterator>

#include "help/loader.h"
#include "help/pager.h"
#include "screen/error_box.h"
#include "screen/video.h"
#include "screen/window.h"
#include "shell/menu.h"

// The help window's frame lines: row 24 and columns 0-6 and 79 stay visible around it.
constexpr int HELP_TOP = 0;
constexpr int HELP_LEFT = 7;
constexpr int HELP_BOTTOM = 23;
constexpr int HELP_RIGHT = 78;
static_assert(HELP_LEFT + 2 == HELP_TEXT_COL && HELP_RIGHT - 1 - (HELP_LEFT + 1) == HELP_TEXT_COLS,
              "the loader folds lines to the window's text columns");

constexpr int ANSWER_OFFSET = 39;   // the topic menu's answer cell, from left_col

static const char* const topic_menu_lines[] = {
    "   A-Z = First letter of an Quorvel function",
    "     0 = Introduction to Quorvel",
    "     1 = Use of wildcards in file and directory names",
    "     2 = Specification of destination names",
    "     3 = Explanation of verification procedures",
    "     4 = Use of parameters",
    "   Enter item you would like help with ",
    "   or `Esc' to return to main program: ",
};
constexpr int MENU_QUESTION = 6;    // the first line of the question, after a blank row

// The viewport within the window w.
static void set_help_geometry(const Window* w, int band_attr) {
    help_view.top_row = int16_t(w->top + 2);
    help_view.left_col = int16_t(w->left + 1);
    help_view.bottom_row = int16_t(w->bottom - 2);
    help_view.right_col = int16_t(w->right - 1);
    help_view.span = int16_t(help_view.bottom_row - help_view.top_row);
    help_view.band_attr = int16_t(band_attr);
}

// Blanks the band above the viewport in band_attr.
static void clear_top_band() {
    int16_t row = 0, col = 0;
    get_cursor(&row, &col);
    int band = help_view.top_row - 1;
    scroll_up(0, band, help_view.left_col, band, help_view.right_col, help_view.band_attr);
    set_cursor(row, col);
}

// The topic menu on a blank interior; cur_row ends on the question's last row.
static void show_topic_menu() {
    clear_window(window_stack[window_depth].window);
    clear_top_band();
    help_view.cur_row = int16_t(help_view.top_row + 2);
    for (int i = 0; i < int(std::size(topic_menu_lines)); ++i) {
        if (i > 0) help_view.cur_row += i == MENU_QUESTION ? 2 : 1;
        print_line(topic_menu_lines[i]);
    }
    cursor_block();
}

// Reads keys at the answer cell until one names a topic: its index 0-14, or -1 for Esc.
static int ask_topic() {
    for (;;) {
        set_cursor(help_view.cur_row, help_view.left_col + ANSWER_OFFSET);
        KeyCode key = 0;
        int result = read_menu_key(&key, 0);
        if (result == MENU_ESCAPE) return -1;
        if (result >= 0 && result < FUNCTION_COUNT) return result;
        if (key >= '0' && key <= '4') return FUNCTION_COUNT + key - '0';
        beep();
        if (key != KEY_PASTE) error_box(ERR_UNRECOGNIZED);
    }
}

// Loads the topic under its searching line, then draws the pager's bands. Returns 0, or
// -1 when there is no help file to page through.
static int open_topic(int topic) {
    HelpView& v = help_view;
    clear_window(window_stack[window_depth].window);
    set_cursor(v.top_row, v.left_col + 1);
    con_printf("Searching help file for %s text .... ", help_topics[topic]);
    int loaded = load_help_topic(topic);
    if (loaded == HELP_FILE_GIVEN_UP) return -1;
    if (loaded == -1) error_box(ERR_TOPIC_NOT_FOUND);
    clear_top_band();
    set_cursor(v.top_row - 1, v.left_col + 1);
    con_puts("Cursor keys = Navigate, Esc = End Help, F1 = Restart Help");
    show_help_status();
    v.bottom_line = int16_t(v.first_line + v.span);
    v.cur_row = v.top_row;
    set_cursor(v.top_row, v.left_col);
    return 0;
}

void help_viewer() {
    int16_t row = 0, col = 0;
    get_cursor(&row, &col);
    int band_attr = reverse_attr(normal_attr);
    open_window(BOX_STYLE_SINGLE, band_attr, normal_attr, HELP_TOP, HELP_LEFT, HELP_BOTTOM, HELP_RIGHT);
    set_help_geometry(window_stack[window_depth].window, band_attr);
    for (;;) {
        show_topic_menu();
        int topic = ask_topic();
        if (topic < 0) break;
        if (open_topic(topic) != 0 || pager_keys() != KEY_F1) break;
    }
    cursor_underline();
    close_window();
    set_cursor(row, col);
}

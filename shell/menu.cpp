/*
 * Draws the title box and the menu, turns one key into a function index and passes it to
 * run_worker_start, which asks for the operands and starts qv.exe. menu_main sets the order: the
 * screen is opened first, the Ctrl-C handler and the search list follow, and the screen's
 * attribute is read before anything is drawn. That attribute, normal_attr, serves both the
 * blanking at the start and the one on the way out. Esc and Ctrl-C both leave through
 * exit_program.
 */
#include "shell/menu.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "help/help.h"
#include "screen/line_editor.h"
#include "screen/window.h"
#include "shell/search_path.h"
#include "shell/worker_start.h"

// The order is shared with menu_lines here and with the verb and operand tables in
// shell/worker_start.cpp, which take the index plus 1 as function number. read_menu_key compares
// first letters only, so these must all differ.
const char* const function_names[FUNCTION_COUNT] = {
    "ATTR", "COPY", "DEL", "KILL", "LIST", "MOVE", "REN", "SEARCH", "TIME", "UP",
};

int normal_attr;

constexpr int TITLE_WIDTH = 77;
static const char PRODUCT_TITLE[] = " QV - Quorvel  Version 1.0 - Full-screen menu for ten file functions";
static const char TITLE_NOTICE[] = "      Pick a function by its first letter; press F1 for help at any prompt.";
static const char TRAILER_NOTICE_1[] = "                   Thank you for using QV, the menu shell.";
static const char TRAILER_NOTICE_2[] = "                 To come back to the menu, type qvmenu again.";
// print_title_row pads a text but does not cut it, so a longer one would push the right bar out of
// line.
static_assert(sizeof PRODUCT_TITLE - 1 <= TITLE_WIDTH && sizeof TITLE_NOTICE - 1 <= TITLE_WIDTH);
static_assert(sizeof TRAILER_NOTICE_1 - 1 == 58 && sizeof TRAILER_NOTICE_2 - 1 == 61);

static const char* const menu_lines[FUNCTION_COUNT] = {
    "ATTR   - Change file attributes.",
    "COPY   - Copy files from one place to another.",
    "DEL    - Delete files.",
    "KILL   - Remove subdirectories and enclosed files.",
    "LIST   - List files to screen or printer.",
    "MOVE   - Move files from one place to another.",
    "REN    - Rename files or directories.",
    "SEARCH - Search for a phrase in one or more files.",
    "TIME   - Change the date/time of one or more files.",
    "UP     - Update (refresh) the files in a directory.",
};

static void interrupt_handler(int) { exit_program(); }

// Writes ch count times through standard output.
static void print_repeated(int ch, int count) {
    // The buffer holds one screen row and its terminator, so count must be from 0 to DISPLAY_COLS.
    char line[DISPLAY_COLS + 1];
    std::memset(line, ch, count);
    line[count] = '\0';
    con_puts(line);
}

// The title box is framed in single lines.
static const unsigned char* const title_box = box_styles[BOX_STYLE_SINGLE];

// A frame line of the title box: its style's characters at first, first + 1 and first + 2
// (from BOX_TOP_LEFT or BOX_BOTTOM_LEFT).
static void print_title_line(int first) {
    con_printf("%c", title_box[first]);
    print_repeated(title_box[first + 1], TITLE_WIDTH);
    con_printf("%c\n", title_box[first + 2]);
}

// One row of the title box: a bar, the text filled with blanks to the box's width, a bar.
static void print_title_row(const char* text) {
    // The row takes 77 + 2 = 79 columns, one less than the screen has, so the new line comes
    // before the last column is filled.
    con_printf("%c%-*s%c\n", title_box[BOX_LEFT], TITLE_WIDTH, text, title_box[BOX_RIGHT]);
}

static void clear_screen() {
    scroll_up(0, 0, 0, SCREEN_LAST_ROW, SCREEN_LAST_COL, normal_attr);
    set_cursor(0, 0);
}

void draw_rule() {
    for (int i = 0; i < FIELD_WIDTH; ++i) tty_char('-');
    con_puts("\n");
}

// The title box and a rule on a blanked screen.
static void draw_title() {
    clear_screen();
    print_title_line(BOX_TOP_LEFT);
    print_title_row(PRODUCT_TITLE);
    print_title_row(TITLE_NOTICE);
    print_title_line(BOX_BOTTOM_LEFT);
    draw_rule();
}

// The menu under the title box.
static void show_menu() {
    con_puts("          F1 . HELP - Explanation of options.\n");
    con_puts("          Esc. QUIT - Stop program and return to DOS.\n");
    draw_rule();
    con_puts("          Which Quorvel function would you like to perform?\n\n");
    for (const char* line : menu_lines) con_printf("%s\n", line);
    con_puts("\n");
}

void draw_menu_screen() {
    draw_title();
    show_menu();
    // No new line follows: menu_main takes the answer cell from where the cursor stands after this
    // text.
    con_puts("         Enter the first letter of the function you wish: ");
}

int read_menu_key(KeyCode* key, int allow_help) {
    int16_t row = 0, col = 0;
    get_cursor(&row, &col);
    // Wipes the character that an earlier try echoed here. Writing it moves the cursor, so the
    // position is set again.
    con_direct(' ');
    set_cursor(row, col);
    invert_cells(row, col, 1);
    KeyCode k = read_key();
    // An extended key comes as two bytes, and the second must be read now or the next call would
    // take it for a key of its own. Scan code 59 gives 559.
    if (k == 0) k = KEY_EXTENDED + read_key();
    *key = k;
    int result = MENU_NO_MATCH;
    if (k == KEY_PASTE) {
        // refused as a whole, and not echoed: a paste is never a choice
    } else if (k == KEY_ESC) {
        result = MENU_ESCAPE;
    } else if (k == KEY_F1 && allow_help) {
        help_viewer();
        result = KEY_F1;
    } else {
        // Small letters lie 32 above capitals in ASCII: 'c' is 99 and becomes 67, 'C', which
        // matches COPY and returns 1.
        if (k > 'Z') k -= 32;
        *key = k;
        con_printf("%c", k);
        for (int i = 0; i < FUNCTION_COUNT; ++i) {
            if (k == function_names[i][0]) {
                result = i;
                break;
            }
        }
    }
    // The same XOR a second time undoes the highlight, 07h to 70h and back to 07h, and leaves the
    // cursor on the answer cell.
    invert_cells(row, col, 1);
    return result;
}

[[noreturn]] static void print_trailer(int status) {
    // it stops short of the last column, so that writing it does not wrap
    char separator[SCREEN_LAST_COL + 1];
    std::memset(separator, '-', SCREEN_LAST_COL);
    // The seven characters replace dashes 35 to 41, which leaves 35 dashes before them and 37
    // after. The literal's terminator is not copied, as it would end the line there.
    std::memcpy(separator + 35, " \xAE<\x04>\xAF ", 7);
    separator[SCREEN_LAST_COL] = '\0';
    con_printf("\n%s\n", separator);
    con_printf("%s\n", TRAILER_NOTICE_1);
    con_printf("%s\n", TRAILER_NOTICE_2);
    std::exit(status);
}

void exit_program() {
    std::signal(SIGINT, interrupt_handler);
    scroll_up(0, SCREEN_LAST_ROW, 0, SCREEN_LAST_ROW, SCREEN_LAST_COL, normal_attr);
    set_cursor(SCREEN_LAST_ROW, 0);
    print_trailer(-1);
}

// The function prompt: reads keys at the answer cell until one names a function.
static int function_prompt(int16_t prompt_row, int16_t prompt_col) {
    for (;;) {
        KeyCode key = 0;
        int result = read_menu_key(&key, -1);
        if (result >= 0 && result < FUNCTION_COUNT) return result;
        if (result == MENU_ESCAPE) exit_program();
        // KEY_F1 passes all three tests, so after the help the prompt waits again without a beep.
        // A refused paste does beep, since it counts as no match.
        if (result == MENU_NO_MATCH) beep();
        // read_menu_key takes its answer cell from the cursor, so each try has to start from the
        // same place.
        set_cursor(prompt_row, prompt_col);
    }
}

int menu_main() {
    int opened = open_screen();
    if (opened == SCREEN_NO_CURSOR) {
        const char* term = std::getenv("TERM");
        std::fprintf(stderr, "qvmenu: this terminal (TERM=%s) cannot place the cursor; a full-screen terminal is needed\n",
                     term ? term : "");
        return 4;
    }
    // Any other nonzero result is reported as a missing terminal, so SCREEN_NO_CURSOR has to be
    // tested before this.
    if (opened != 0) {
        std::fprintf(stderr, "qvmenu: standard input and output must be a terminal\n");
        return 4;
    }
    if (std::signal(SIGINT, interrupt_handler) == SIG_ERR) {
        std::perror("couldn't set SIGINT");
        std::_Exit(3);
    }
    init_search_dirs();
    int16_t ch = 0, attr = 0;
    // Must come before the first drawing, because clear_screen blanks the screen in the attribute
    // found here.
    read_cell(&ch, &attr);
    normal_attr = attr;
    window_depth = 0;
    draw_menu_screen();
    int16_t prompt_row = 0, prompt_col = 0;
    get_cursor(&prompt_row, &prompt_col);
    int function_index = function_prompt(prompt_row, prompt_col);
    con_puts("\n");
    static char operands[82];
    static char target[82];
    operands[0] = '\0';
    // A function that asks for no target leaves this empty. The worker's line then has two blanks
    // in a row, which split_line skips, so no empty argument arises.
    target[0] = '\0';
    // Does not come back: either qv.exe takes this program's place or the call ends it with status
    // 1.
    run_worker_start(function_index + 1, operands, target);
}

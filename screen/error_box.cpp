#include "screen/error_box.h"

#include "screen/video.h"
#include "screen/window.h"

struct ErrorText {
    int code;
    const char* message;
};

// The system's error vocabulary, written after "Error: ".
static constexpr ErrorText error_texts[] = {
    { ERR_BAD_FUNCTION,    "illegal input. Please enter function name or number.\n" },
    { ERR_BAD_ITEM,        "illegal input. Please enter item number or Esc to quit." },
    { ERR_NO_HELP,         "No help found for this situation" },
    { ERR_UNRECOGNIZED,    "Unrecognized entry ... please redo" },
    { ERR_ONE_TARGET,      "Only one destination target name is allowed" },
    { ERR_NO_HELP_FILE,    "Help file 'QV.HLP' not found on path" },
    { ERR_TOPIC_NOT_FOUND, "Error in help file.  That function not found" },
};

// Writes "Error: ", beeps, and the message of code (nothing for an unknown code).
static void show_error_message(int code) {
    con_puts("Error: ");
    beep();
    for (const auto& text : error_texts) {
        if (text.code == code) con_puts(text.message);
    }
}

constexpr int ERROR_BOX_RIGHT = SCREEN_LAST_COL - 1;   // the box leaves the last column free

// The box's top row, clear of the cursor's row.
static int box_top(int cursor_row) {
    if (cursor_row <= 8) return 13;
    if (cursor_row <= 16) return 17;
    return 5;
}

void error_box(int code) {
    int16_t row = 0, col = 0;
    get_cursor(&row, &col);
    set_cursor(0, 0);
    int16_t ch = 0, attr = 0;
    read_cell(&ch, &attr);
    int box_attr = reverse_attr(attr);
    int top = box_top(row);
    open_window(BOX_STYLE_SOLID, box_attr, box_attr, top, 0, top + 3, ERROR_BOX_RIGHT);
    set_cursor(top + 1, 2);
    show_error_message(code);
    set_cursor(top + 2, 2);
    con_puts("Hit any key to continue...");
    // a paste is no key: refused, the box still waits
    while (read_keycode() == KEY_PASTE) beep();
    close_window();
    set_cursor(row, col);
}

/*
 * Edits one line of text in the caller's buffer and on the screen at the same time. edit_line
 * reads keys in a loop and hands each to act_on_key, which changes the buffer and repaints what
 * moved; the loop then puts the cursor back at start_col + position. A paste is checked as a whole
 * first, then typed through the same path as single keys. input_field wraps this in a highlighted
 * field.
 */
#include "screen/line_editor.h"

#include <cstring>
#include <string>

#include "help/help.h"
#include "screen/video.h"
#include "shell/menu.h"

// The buffer needs width + 1 bytes: typing does not grow the text past width, and the terminator
// stands at text[length].
struct Editor {
    char* text;
    int row;
    int start_col;
    int length;
    int position;       // 0 to length: the character under the cursor
    int insert_mode;    // 0: overwrite mode
    int width;
};

static char entry_copy[256];

static int accepts(int filter, KeyCode key) {
    if (key < 1 || key > 255) return 0;
    switch (filter) {
    // act_on_key takes these three keys before it asks the filter, so refusing them here matters
    // for pastes.
    case FILTER_ANY: return key != KEY_BACKSPACE && key != KEY_ENTER && key != KEY_ESC;
    case FILTER_PRINTABLE: return key >= 32 && key <= 126;
    case FILTER_DIGITS: return key >= '0' && key <= '9';
    case FILTER_HEX:
        return (key >= '0' && key <= '9') || (key >= 'A' && key <= 'F') || (key >= 'a' && key <= 'f');
    default: return 0;
    }
}

// Types one character at the position, in the editor's mode; a full field refuses it.
static void type_char(Editor* e, int ch) {
    if (e->insert_mode) {
        if (e->length >= e->width) {
            beep();
            return;
        }
        // The extra byte moves the terminator along: with "abcd" and position 1, four bytes shift
        // right. The tail is then printed from the new character on.
        std::memmove(e->text + e->position + 1, e->text + e->position, e->length - e->position + 1);
        e->text[e->position] = char(ch);
        con_puts(e->text + e->position);
        ++e->position;
        ++e->length;
        return;
    }
    // A full field still takes characters over existing ones; only typing behind the last one is
    // refused.
    if (e->position >= e->length && e->length >= e->width) {
        beep();
        return;
    }
    con_printf("%c", ch);
    e->text[e->position] = char(ch);
    if (++e->position > e->length) {
        e->length = e->position;
        e->text[e->length] = '\0';
    }
}

int pasted_line(char* line, int room, int filter) {
    const char* text = nullptr;
    int len = pasted_text(&text);
    std::string typed;
    for (int i = 0; i < len; ++i) {
        char ch = text[i];
        if (ch == '\r' && i + 1 < len && text[i + 1] == '\n') continue;   // CR LF: one line end
        typed.push_back(ch == '\r' || ch == '\n' || ch == '\t' ? ' ' : ch);
    }
    while (!typed.empty() && typed.back() == ' ') typed.pop_back();
    if (int(typed.size()) > room) return -1;
    for (char ch : typed) {
        if (!accepts(filter, static_cast<unsigned char>(ch))) return -1;
    }
    std::memcpy(line, typed.c_str(), typed.size() + 1);
    return int(typed.size());
}

// Types a paste at the position in the editor's mode, whole, or refuses it with one beep.
static void type_paste(Editor* e, int filter) {
    char line[FIELD_WIDTH + 1];
    // With width 10, length 6 and position 2, insert mode has room for 4 characters and overwrite
    // mode for 8. The line array relies on width being at most FIELD_WIDTH, which input_field
    // ensures.
    int room = e->insert_mode ? e->width - e->length : e->width - e->position;
    int len = pasted_line(line, room < 0 ? 0 : room, filter);
    if (len < 0) {
        beep();
        return;
    }
    for (int i = 0; i < len; ++i) {
        type_char(e, static_cast<unsigned char>(line[i]));
        // In insert mode type_char leaves the cursor behind the printed tail, so it must return
        // before the next character.
        set_cursor(e->row, e->start_col + e->position);
    }
}

// Deletes the character at the position and closes the gap on the screen.
static void delete_char(Editor* e) {
    // Needs position < length and the cursor at position. The count includes the terminator; the
    // blank printed after the tail wipes the old last character.
    std::memmove(e->text + e->position, e->text + e->position + 1, e->length - e->position);
    con_puts(e->text + e->position);
    con_puts(" ");
    --e->length;
}

static void switch_mode(Editor* e) {
    e->insert_mode = !e->insert_mode;
    if (e->insert_mode) cursor_block();
    else cursor_underline();
}

// Acts on one key; returns 0 to go on, 1 when Enter or Esc ends editing (result in *result).
static int act_on_key(Editor* e, KeyCode key, int filter, int* result) {
    switch (key) {
    case KEY_ENTER: *result = 0; return 1;
    case KEY_ESC:
        // Only the buffer goes back to its old text; the screen is not redrawn.
        std::strcpy(e->text, entry_copy);
        *result = 1;
        return 1;
    case KEY_BACKSPACE:
        if (e->position > 0) {
            --e->position;
            set_cursor(e->row, e->start_col + e->position);
            delete_char(e);
        }
        return 0;
    case KEY_DEL: if (e->position < e->length) delete_char(e); return 0;
    case KEY_HOME: e->position = 0; return 0;
    case KEY_END: e->position = e->length; return 0;
    case KEY_LEFT: if (e->position > 0) --e->position; return 0;
    case KEY_RIGHT: if (e->position < e->length) ++e->position; return 0;
    case KEY_INS: switch_mode(e); return 0;
    case KEY_F1: help_viewer(); return 0;
    case KEY_PASTE: type_paste(e, filter); return 0;
    default: break;
    }
    if (accepts(filter, key)) type_char(e, key);
    else beep();
    return 0;
}

int edit_line(char* buffer, int filter, int width) {
    int16_t row = 0, col = 0;
    get_cursor(&row, &col);
    std::strncpy(entry_copy, buffer, sizeof entry_copy - 1);
    entry_copy[sizeof entry_copy - 1] = '\0';
    int length = int(std::strlen(buffer));
    // The start column is counted back from the cursor: column 12 behind five characters gives 7.
    // Editing starts at the end of the text, in overwrite mode.
    Editor e { buffer, row, col - length, length, length, 0, width };
    int result = 0;
    for (;;) {
        KeyCode key = read_keycode();
        int ended = act_on_key(&e, key, filter, &result);
        if (key != KEY_ESC) set_cursor(e.row, e.start_col + e.position);
        if (ended) break;
    }
    cursor_show();
    cursor_underline();
    return result;
}

void input_field(char* buffer, int filter, int width) {
    int16_t row = 0, col = 0;
    get_cursor(&row, &col);
    // A field of 20 at column 70 is cut to 8 cells; from column 78 on nothing is left.
    if (col + width > FIELD_WIDTH) width = FIELD_WIDTH - col;
    if (width < 0) width = 0;
    for (int i = 0; i < width; ++i) con_puts(" ");
    // Also puts the cursor back at the field's start, where edit_line begins when the buffer is
    // empty.
    invert_cells(row, col, width);
    if (edit_line(buffer, filter, width) == 1) exit_program();
    invert_cells(row, col, width);
    set_cursor(row, col);
    con_puts("\n");
}

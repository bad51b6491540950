/*
 * Draws framed pop-up windows and keeps them as a stack, so that closing the top one puts back the
 * cells it covered. open_window fills the next level's record, then save_and_frame copies the
 * rectangle and draws the frame, and only then is the interior blanked. close_window undoes the
 * top level alone, so windows close in the reverse order of opening. window_depth is the index
 * shared by window_stack and spare_records.
 */
#include "screen/window.h"

#include <cstddef>
#include <new>

#include "help/pager.h"
#include "screen/video.h"

WindowLevel window_stack[WINDOW_LEVELS + 1];
int window_depth;

// Each row follows the order of the BOX_ enum. frame_line relies on a left corner, its line and a
// right corner standing side by side, at 0-2 for the top and 5-7 for the bottom.
const unsigned char box_styles[3][8] = {
    { 218, 196, 191, 179, 179, 192, 196, 217 },   // single line
    { 201, 205, 187, 186, 186, 200, 205, 188 },   // double line
    { 219, 223, 219, 219, 219, 219, 220, 219 },   // solid block
};

constexpr int SAVED_HEADER = 4;

static int fail_next;   // WINDOW_RECORD or WINDOW_SAVED_AREA: that allocation fails once

void window_fail_next_allocation(int what) { fail_next = what; }

// The flag is cleared as it fires, so one request fails one allocation of that kind. Even a single
// record comes from new[], so whatever this returns has to be released with delete[].
template <typename T> static T* take(std::size_t count, int what) {
    if (fail_next == what) {
        fail_next = 0;
        return nullptr;
    }
    return new (std::nothrow) T[count];
}

static void put_frame_char(int row, int col, int ch, int attr, int n) {
    set_cursor(row, col);
    write_cells(ch, attr, n);
}

// Draws one horizontal frame line from the style's three characters at index first.
static void frame_line(const Window* w, int row, int first) {
    const unsigned char* box = box_styles[w->style];
    put_frame_char(row, w->left, box[first], w->frame_attr, 1);
    // The corners take one cell each: left 10 and right 20 leave 9 cells, columns 11 to 19. A
    // window two columns wide has none between them.
    if (w->right - w->left - 1 > 0)
        put_frame_char(row, w->left + 1, box[first + 1], w->frame_attr, w->right - w->left - 1);
    put_frame_char(row, w->right, box[first + 2], w->frame_attr, 1);
}

// Saves each row of the window's rectangle just before the frame is drawn on it.
static void save_and_frame(WindowLevel* level) {
    const Window* w = level->window;
    int columns = w->right - w->left + 1;
    int rows = w->bottom - w->top + 1;
    // The area holds four header values and one per cell: 5 rows of 20 columns need 104.
    uint16_t* area = rows > 0 && columns > 0 ? take<uint16_t>(SAVED_HEADER + std::size_t(rows) * columns, WINDOW_SAVED_AREA) : nullptr;
    level->saved_area = area;
    // The window is still framed and usable without a saved area; closing it then leaves its
    // picture on the screen.
    if (!area) con_puts("There is not enough memory to allocate screen storage.");
    Cell* cells = nullptr;
    if (area) {
        area[0] = uint16_t(w->left);
        area[1] = uint16_t(w->top);
        area[2] = uint16_t(w->right);
        area[3] = uint16_t(w->bottom);
        cells = area + SAVED_HEADER;
    }
    const unsigned char* box = box_styles[w->style];
    for (int row = w->top; row <= w->bottom; ++row) {
        if (cells) read_run(row, w->left, columns, cells + std::size_t(row - w->top) * columns);
        // The top is tested first, so a window of one row gets the top line only.
        if (row == w->top) frame_line(w, row, BOX_TOP_LEFT);
        else if (row == w->bottom) frame_line(w, row, BOX_BOTTOM_LEFT);
        else {
            put_frame_char(row, w->left, box[BOX_LEFT], w->frame_attr, 1);
            put_frame_char(row, w->right, box[BOX_RIGHT], w->frame_attr, 1);
        }
    }
}

// A window whose record the heap could not give uses its level's spare, so the
// callers still find it at the top of the stack.
static Window spare_records[WINDOW_LEVELS + 1];

int open_window(int style, int frame_attr, int fill_attr, int top, int left, int bottom, int right) {
    // With all five levels in use the top window is closed first, and the new one takes level 5 in
    // its place.
    if (window_depth >= WINDOW_LEVELS) close_window();
    ++window_depth;
    WindowLevel* level = &window_stack[window_depth];
    Window* w = take<Window>(1, WINDOW_RECORD);
    level->window = w ? w : &spare_records[window_depth];
    *level->window = Window {
        int16_t(style), int16_t(frame_attr), int16_t(fill_attr),
        int16_t(top < 0 ? 0 : top), int16_t(left < 0 ? 0 : left),
        int16_t(bottom > SCREEN_LAST_ROW ? SCREEN_LAST_ROW : bottom),
        int16_t(right > SCREEN_LAST_COL ? SCREEN_LAST_COL : right),
    };
    // The record must be filled before this call, which reads its edges, and clear_window must
    // come after it, or blanks would be saved instead of the covered text.
    save_and_frame(level);
    clear_window(level->window);
    set_cursor(top + 1, left + 1);
    return window_depth;
}

// Works from the header alone and needs no window record. The cursor is left where the last
// write_run ends, so a caller that needs its old place must set it again.
static void restore_area(const uint16_t* area) {
    int left = int16_t(area[0]), top = int16_t(area[1]);
    int right = int16_t(area[2]), bottom = int16_t(area[3]);
    int columns = right - left + 1;
    const Cell* cells = area + SAVED_HEADER;
    for (int row = top; row <= bottom; ++row)
        write_run(row, left, columns, cells + std::size_t(row - top) * columns);
}

void close_window() {
    if (window_depth <= 0) return;
    help_view.status_state = STATUS_STALE;
    WindowLevel* level = &window_stack[window_depth];
    if (level->saved_area) restore_area(level->saved_area);
    delete[] level->saved_area;
    // A spare record is static storage and must not be deleted.
    if (level->window != &spare_records[window_depth]) delete[] level->window;
    *level = WindowLevel {};
    // The depth drops last, because the steps above use it to find this level's entry and its
    // spare.
    --window_depth;
}

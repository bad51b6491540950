#pragma once
// The help pager: the viewport of the help window and the lines of the current topic.
#include <cstdint>

#include "screen/video.h"

constexpr int HELP_LINE_SLOTS = 250;
constexpr int HELP_SLOT_SIZE = 80;

// The help window's text columns: a stored line never reaches past them.
constexpr int HELP_TEXT_COL = 9;     // left_col + 1
constexpr int HELP_TEXT_COLS = 69;   // right_col - left_col
static_assert(HELP_TEXT_COLS + 2 <= HELP_SLOT_SIZE, "a slot holds a full line, its newline and the terminator");

// What the status band below the viewport shows.
constexpr int STATUS_MORE = -1;    // "More..."
constexpr int STATUS_END = 0;      // "End of message."
constexpr int STATUS_STALE = 1;    // to be drawn anew

struct HelpView {
    int16_t top_row;       // the viewport's first text row
    int16_t left_col;      // the line cursor's column; text starts one to the right
    int16_t bottom_row;
    int16_t right_col;
    int16_t span;          // bottom_row - top_row: a page is span + 1 lines
    int16_t cur_row;       // the current line's row, where print_line writes
    int16_t first_line;    // the line shown on top_row
    int16_t bottom_line;   // the line position on bottom_row; past last_line on a short last page
    int16_t last_line;
    int16_t band_attr;     // the bands above and below the viewport, and the frame
    int16_t status_state;  // STATUS_MORE, STATUS_END or STATUS_STALE
};

extern HelpView help_view;
// Slot i: line i of the topic with the newline it was read with; never cleared.
extern char help_lines[HELP_LINE_SLOTS][HELP_SLOT_SIZE];

// Writes text up to its newline from the text column of cur_row, each character as its glyph
// and never past right_col, then a newline.
void print_line(const char* text);
// Blanks the viewport and shows up to a page from line start; cur_row ends on the last line written.
void show_page(int start);
// Brings the status band up to date: "More..." while lines follow below the viewport.
void show_help_status();
// The pager's key loop; returns KEY_ESC or KEY_F1.
KeyCode pager_keys();

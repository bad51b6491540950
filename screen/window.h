#pragma once
// Pop-up windows: framed rectangles that give back the screen beneath them when they close.
#include <cstdint>

#include "screen/window_record.h"

constexpr int WINDOW_LEVELS = 5;

// One level of the stack: the window and the screen it covers, header first
// (left, top, right, bottom), then its cells row by row. Null when none could be had.
struct WindowLevel {
    Window* window;
    uint16_t* saved_area;
};

// Levels 1 to WINDOW_LEVELS; entry 0 is not used.
extern WindowLevel window_stack[WINDOW_LEVELS + 1];
// The number of open windows, and so the level of the top one; 0: none.
extern int window_depth;

// The frame styles, by their index in box_styles.
constexpr int BOX_STYLE_SINGLE = 0;
constexpr int BOX_STYLE_DOUBLE = 1;
constexpr int BOX_STYLE_SOLID = 2;
// A style's frame characters, by their index in its row.
enum {
    BOX_TOP_LEFT, BOX_TOP, BOX_TOP_RIGHT, BOX_LEFT, BOX_RIGHT, BOX_BOTTOM_LEFT, BOX_BOTTOM,
    BOX_BOTTOM_RIGHT,
};
extern const unsigned char box_styles[3][8];

// Opens a framed window over the screen, blank inside; returns its level.
int open_window(int style, int frame_attr, int fill_attr, int top, int left, int bottom, int right);
// Closes the top window and gives back the screen beneath it.
void close_window();

// Makes the next allocation of a window's record or of its saved area fail, as a full heap would.
constexpr int WINDOW_RECORD = 1;
constexpr int WINDOW_SAVED_AREA = 2;
void window_fail_next_allocation(int what);

#pragma once
// The PC's 80x25 text screen kept in memory: cells, cursor and cursor shape,
// with the BIOS video services as plain functions. No escape sequences here.
#include <string>

#include "platform/frame.h"

void display_reset();                       // blanks in 0x07, cursor 0,0, underline shape 6-7
const Frame& display_frame();

// 01h, 02h, 03h
void display_set_shape(int start, int end);
void display_set_cursor(int row, int col);
void display_get_cursor(int* row, int* col, int* start, int* end);
// 06h and 07h: n = 0 blanks the rectangle
void display_scroll_up(int n, int top, int left, int bottom, int right, int attr);
void display_scroll_down(int n, int top, int left, int bottom, int right, int attr);
// 08h and 09h, at the cursor; 09h does not move the cursor
void display_read_cell(int* ch, int* attr);
void display_write_cells(int ch, int attr, int n);
// 0Eh: BEL beeps, CR, LF and BS act as a teletype's, others replace the character
void display_teletype(int ch);

struct Shown;
// Appends the bytes that bring a terminal showing `to` up to date with the display,
// with what has scrolled since the last call; display_show sends them.
void display_render(Shown* to, std::string* out);

// Brings the terminal up to date; does nothing in headless mode.
void display_show();
// 1 while the terminal is too small and shows the notice instead of the display.
int display_showing_notice();
// Has the next display_show draw the whole terminal anew from the display.
void display_repaint();
// Beeps counted since reset (headless tests read them).
int display_beep_count();

// Gives the terminal its own colours and cursor back after the last picture; with below,
// the cursor goes to a line of its own under the picture.
void display_finish(int below);

// Terminal mode: display_show renders to the terminal. Headless (the default): nothing is sent.
void display_attach_terminal(int on);

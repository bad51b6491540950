#pragma once
// Pop-up windows: framed rectangles that give back the screen beneath them when they close.
#include <cstdint>

// A window's frame lines; its interior is rows top+1 to bottom-1, columns left+1 to right-1.
struct Window {
    int16_t style;        // index into box_styles
    int16_t frame_attr;
    int16_t fill_attr;    // also the fill when the interior scrolls
    int16_t top;
    int16_t left;
    int16_t bottom;
    int16_t right;
};

// The number of open windows, and so the level of the top one; 0: none.
extern int window_depth;

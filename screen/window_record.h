#pragma once
// The record of one window, apart from the window stack: the video services blank a
// window's interior without knowing how windows are opened and closed.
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

#pragma once
// Turns the frame a terminal shows into the wanted one, as bytes.
#include <string>
#include "platform/display.h"

// What the writer knows of the terminal beyond its cells.
struct Shown {
    Frame frame;
    int valid;        // 0: the terminal's content is unknown, draw everything
    int pen_attr;     // -1: unknown; the attribute last sent
    int pen_row;      // -1: unknown; where the terminal's cursor stands
    int pen_col;      // -1: unknown, as after writing in the last column
    int shape_sent;   // -1: unknown; CURSOR_SHAPE_* last sent
    int style_sent;   // -1: unknown; CURSOR_SHAPE_UNDERLINE or _BLOCK last sent as DECSCUSR
    int utf8;         // 1: glyphs as UTF-8, 0: ASCII look-alikes
    int notice;       // 1: the terminal shows the size notice instead of the frame
};

enum {
    CURSOR_SHAPE_HIDDEN = 0,
    CURSOR_SHAPE_UNDERLINE = 1,
    CURSOR_SHAPE_BLOCK = 2,
};

// The terminal cursor style for a BIOS start and end line.
int render_shape_of(int start, int end);

void render_init(Shown* shown, int utf8);

// Appends to out the bytes that turn shown into wanted, and brings shown up to date.
// The hint (may be null) names a rectangle scrolled since shown was last brought up to date.
void render_changes(Shown* shown, const Frame& wanted, const ScrollHint* hint, std::string* out);

// Bytes that give the terminal back its own colours and cursor, after the last frame
// or after the size notice.
void render_finish(Shown* shown, std::string* out);

// The notice on a terminal of rows x cols, too small for the display, in place of the frame;
// the next frame is drawn whole.
void render_size_notice(Shown* shown, int rows, int cols, std::string* out);

// The bell.
void render_beep(std::string* out);

#pragma once
// Turns the frame a terminal shows into the wanted one, as bytes.
#include <cstdint>
#include <string>
#include "platform/frame.h"

struct Profile;

// What the writer knows of the terminal beyond its cells. The frame's attributes are those
// that stand for how a cell looks on this terminal (without colours, many look alike).
struct Shown {
    const Profile* profile;   // what the terminal can do
    Frame frame;
    int valid;        // 0: the terminal's content is unknown, draw everything
    int pen_attr;     // -1: unknown; the attribute last sent
    int pen_row;      // -1: unknown; where the terminal's cursor stands
    int pen_col;      // -1: unknown, as after writing in the last column
    int shape_sent;   // -1: unknown; CURSOR_SHAPE_* last sent
    int style_sent;   // -1: unknown; CURSOR_SHAPE_UNDERLINE or _BLOCK last sent as DECSCUSR
    int utf8;         // 1: glyphs as UTF-8, 0: the line-drawing set or ASCII look-alikes
    int acs_shift;    // -1: unknown; 1: in the line-drawing set
    int notice;       // 1: the terminal shows the size notice instead of the frame
    int modes_on;     // 1: bracketed paste and the keypad's mode switched on, until render_finish
    int view_rows;    // the display's rows the terminal shows: 25, or 24 on a terminal of 24
    int view_top;     // the display's row on the terminal's first
    unsigned char attrs[256];   // each attribute as the one that stands for its look
    int attrs_as_they_are;      // 1: each attribute stands for itself
    uint16_t glyphs[256];       // outside UTF-8: each code's byte, 0x100 in the line-drawing set
};

enum {
    CURSOR_SHAPE_HIDDEN = 0,
    CURSOR_SHAPE_UNDERLINE = 1,
    CURSOR_SHAPE_BLOCK = 2,
};

// The terminal cursor style for a BIOS start and end line.
int render_shape_of(int start, int end);

// A writer for a terminal with that profile (kept by pointer) whose content is unknown.
void render_init(Shown* shown, int utf8, const Profile* profile);

// Forgets what the terminal shows (it was resized or resumed, or a repaint was asked for):
// the next frame is drawn whole.
void render_forget(Shown* shown);

// Appends to out the bytes that turn shown into wanted, and brings shown up to date; a size
// notice the terminal showed is gone under the frame. The first frame, and the first after
// render_finish, switches bracketed paste and the keypad's mode on where the terminal has them.
// The hint (may be null) names a rectangle scrolled since shown was last brought up to date.
void render_changes(Shown* shown, const Frame& wanted, const ScrollHint* hint, std::string* out);

// Bytes that give the terminal back its own colours and cursor, after the last frame
// or after the size notice. With below, the cursor then starts a line of its own under the
// picture, for what the shell writes next (the program was stopped or ended mid-screen);
// the next frame is drawn whole. Bracketed paste and the keypad's mode are switched off.
void render_finish(Shown* shown, int below, std::string* out);

// The notice on a terminal of rows x cols, too small for the display, in place of the frame;
// the next frame is drawn whole.
void render_size_notice(Shown* shown, int rows, int cols, std::string* out);

// Shows rows of the display (25, or 24 on a smaller terminal) from view_top on: a move by one
// row is one scroll of the terminal, anything else draws the next frame whole.
void render_set_view(Shown* shown, int rows, int view_top, std::string* out);

// The bell.
void render_beep(std::string* out);

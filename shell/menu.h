#pragma once
// The menu shell: start-up, the title box, the menu, the function prompt and the way out.
#include "screen/video.h"

constexpr int FUNCTION_COUNT = 10;
extern const char* const function_names[FUNCTION_COUNT];

// Results of read_menu_key besides a function_index 0-9 (and KEY_F1).
constexpr int MENU_NO_MATCH = 10;
constexpr int MENU_ESCAPE = -27;

// The attribute under the cursor at start-up; the screen is blanked in it.
extern int normal_attr;

// The entry point: runs the menu until a function is chosen, Esc or Ctrl-C.
int menu_main();

// Reads one key at a highlighted answer cell at the cursor; see MENU_* and function_index.
int read_menu_key(KeyCode* key, int allow_help);
// Blanks the last row, writes the trailer and ends with status 255.
[[noreturn]] void exit_program();
// The first screen: the title box, the menu and the function prompt; the cursor ends in
// the prompt's answer cell.
void draw_menu_screen();
// A rule of dashes as wide as an input field, then a new line.
void draw_rule();

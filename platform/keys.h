#pragma once
// Terminal bytes to the PC's key codes.

// A KeyCode: a character code, or 500 plus the scan code of an extended key.
using KeyCode = int;

constexpr KeyCode KEY_EXTENDED = 500;
constexpr KeyCode KEY_F1 = 559;
constexpr KeyCode KEY_F2 = 560;
constexpr KeyCode KEY_F10 = 568;
constexpr KeyCode KEY_HOME = 571;
constexpr KeyCode KEY_UP = 572;
constexpr KeyCode KEY_PGUP = 573;
constexpr KeyCode KEY_LEFT = 575;
constexpr KeyCode KEY_RIGHT = 577;
constexpr KeyCode KEY_END = 579;
constexpr KeyCode KEY_DOWN = 580;
constexpr KeyCode KEY_PGDN = 581;
constexpr KeyCode KEY_INS = 582;
constexpr KeyCode KEY_DEL = 583;
constexpr KeyCode KEY_BACKSPACE = 8;
constexpr KeyCode KEY_TAB = 9;
constexpr KeyCode KEY_ENTER = 13;
constexpr KeyCode KEY_ESC = 27;
constexpr KeyCode KEY_CTRL_C = 3;

// Adds the key sequences of the terminal named by term (terminfo), besides the built-in ones.
// Returns 0, or -1 when terminfo knows no such terminal (the built-in rows still serve).
int keys_init(const char* term);

// Decodes the first key in bytes. Returns the bytes used (key set), 0 while a sequence
// is incomplete, -1 for an unknown sequence or a character the PC has no code for.
int keys_decode(const char* bytes, int len, KeyCode* key);

// The length of the unknown sequence at the start of bytes, to be dropped (at least 1).
int keys_unknown_length(const char* bytes, int len);

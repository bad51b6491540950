#pragma once
// Terminal bytes to the PC's key codes.

// A KeyCode: a character code, or 500 plus the scan code of an extended key.
using KeyCode = int;

constexpr KeyCode KEY_EXTENDED = 500;
constexpr KeyCode KEY_F1 = 559;
constexpr KeyCode KEY_F2 = 560;
constexpr KeyCode KEY_F3 = 561;
constexpr KeyCode KEY_F4 = 562;
constexpr KeyCode KEY_F5 = 563;
constexpr KeyCode KEY_F6 = 564;
constexpr KeyCode KEY_F7 = 565;
constexpr KeyCode KEY_F8 = 566;
constexpr KeyCode KEY_F9 = 567;
constexpr KeyCode KEY_F10 = 568;
constexpr KeyCode KEY_F11 = 633;
constexpr KeyCode KEY_F12 = 634;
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
// The keys the PC gives a code of their own when Ctrl is held.
constexpr KeyCode KEY_CTRL_LEFT = 615;
constexpr KeyCode KEY_CTRL_RIGHT = 616;
constexpr KeyCode KEY_CTRL_END = 617;
constexpr KeyCode KEY_CTRL_PGDN = 618;
constexpr KeyCode KEY_CTRL_HOME = 619;
constexpr KeyCode KEY_CTRL_PGUP = 632;
// F1-F10 with Shift, Ctrl or Alt: ten codes in a row from each of these.
constexpr KeyCode KEY_SHIFT_F1 = 584;
constexpr KeyCode KEY_CTRL_F1 = 594;
constexpr KeyCode KEY_ALT_F1 = 604;
constexpr KeyCode KEY_SHIFT_F11 = 635;
constexpr KeyCode KEY_SHIFT_F12 = 636;
constexpr KeyCode KEY_CTRL_F11 = 637;
constexpr KeyCode KEY_CTRL_F12 = 638;
constexpr KeyCode KEY_ALT_F11 = 639;
constexpr KeyCode KEY_ALT_F12 = 640;
constexpr KeyCode KEY_SHIFT_TAB = 515;
// Ctrl-@ (Ctrl-Space, the byte 0): an extended key on the PC (0, 3), which no loop takes, so
// it beeps; its scan code 3 is no Ctrl-C.
constexpr KeyCode KEY_NUL = 503;
constexpr KeyCode KEY_BACKSPACE = 8;
constexpr KeyCode KEY_TAB = 9;
constexpr KeyCode KEY_ENTER = 13;
constexpr KeyCode KEY_ESC = 27;
constexpr KeyCode KEY_CTRL_C = 3;
constexpr KeyCode KEY_CTRL_L = 12;
constexpr KeyCode KEY_CTRL_Z = 26;

struct Profile;

// Adds the key sequences of the terminal's profile, besides the built-in ones, in place of
// those of an earlier call. Only sequences that start with Esc are taken: a single control
// byte always keeps its own meaning.
// Returns 0, or -1 when the profile is not from an entry (the built-in rows still serve).
int keys_init(const Profile* profile);
// The terminfo key capabilities the decoder takes, for the profile to read: index 0 to count - 1.
int keys_capability_count();
const char* keys_capability_name(int i);

// Decodes the first key in bytes. Returns the bytes used (key set), 0 while a sequence
// is incomplete, -1 for an unknown sequence or a character the PC has no code for.
// A lone Esc is incomplete: the caller takes it as Esc when no more bytes follow in time.
// Esc followed by Esc is the first one pressed alone (1 byte used, KEY_ESC).
int keys_decode(const char* bytes, int len, KeyCode* key);

// The length of the unknown sequence at the start of bytes, to be dropped: a CSI sequence
// up to its final byte, SS3 and one byte, Esc and one byte, a whole UTF-8 character (one
// byte of invalid UTF-8), otherwise 1. At least 1, never more than len (len >= 1).
int keys_unknown_length(const char* bytes, int len);

#pragma once
// The PC's key codes, and the terminfo capabilities that name keys of a terminal.
#include <iterator>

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
// No key of the PC: a paste, one event with its text (console_paste), which the system
// types as text in a field and refuses elsewhere.
constexpr KeyCode KEY_PASTE = 755;

// A terminfo capability and the key it names.
struct CapabilityKey {
    const char* name;
    KeyCode key;
};

// The terminfo string capabilities of keys: the profile reads them, keys_init adds their
// sequences to the decoder's rows.
constexpr CapabilityKey TERMINFO_KEYS[] = {
    // function keys
    { "kf1",   KEY_F1 },
    { "kf2",   KEY_F2 },
    { "kf3",   KEY_F3 },
    { "kf4",   KEY_F4 },
    { "kf5",   KEY_F5 },
    { "kf6",   KEY_F6 },
    { "kf7",   KEY_F7 },
    { "kf8",   KEY_F8 },
    { "kf9",   KEY_F9 },
    { "kf10",  KEY_F10 },
    { "kf11",  KEY_F11 },
    { "kf12",  KEY_F12 },
    // cursor and editing keys
    { "khome", KEY_HOME },
    { "kend",  KEY_END },
    { "kcuu1", KEY_UP },
    { "kcud1", KEY_DOWN },
    { "kcub1", KEY_LEFT },
    { "kcuf1", KEY_RIGHT },
    { "kpp",   KEY_PGUP },
    { "knp",   KEY_PGDN },
    { "kich1", KEY_INS },
    { "kdch1", KEY_DEL },
    // keys that give characters
    { "kbs",   KEY_BACKSPACE },
    { "kcbt",  KEY_SHIFT_TAB },
    { "kent",  KEY_ENTER },
};
constexpr int TERMINFO_KEY_COUNT = int(std::size(TERMINFO_KEYS));

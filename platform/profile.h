#pragma once
// What the terminal can do, as its terminfo entry declares it: read once before the first
// picture. The writer and the key decoder go by it; nothing else asks terminfo.

constexpr int PROFILE_KEY_MAX = 32;        // key capabilities the decoder may ask for
constexpr int PROFILE_BYTES_MAX = 24;      // a longer string counts as not declared

// A capability that is a string of the terminal's own, sent as it is.
struct ProfileString {
    char bytes[PROFILE_BYTES_MAX];         // "": not declared
};

// How colours are set: 30-37 and 40-47 (with 90-97 for the bright ones), or 38;5 and 48;5.
enum {
    PROFILE_COLOUR_NONE,
    PROFILE_COLOUR_ANSI,       // eight colours: intensity is shown as bold
    PROFILE_COLOUR_BRIGHT,     // sixteen and more, the bright ones as 90-97
    PROFILE_COLOUR_INDEXED,    // sixteen and more, each as 38;5;n and 48;5;n
};

struct Profile {
    int found;          // 1: from the entry; 0: TERM unknown, the conservative ANSI profile
    int cup;            // cursor addressing, in the ANSI form the writer sends
    int moves;          // CUU, CUD, CUF and CUB with a count
    int bce;            // erasing fills in the current background colour
    int ech, el, ed;    // ECH, EL, ED (or clear) in the ANSI form
    int csr;            // a scroll region
    int dl, il;         // DL and IL with a count; dl1, il1: one line at a time
    int dl1, il1;
    int colours;        // 0: monochrome (no colours declared, or NO_COLOR); else the count
    int colour_form;    // PROFILE_COLOUR_*
    int rev, bold, blink;
    int civis, cnorm;   // CSI ?25l and CSI ?25h within civis and cnorm
    int shape;          // the cursor's style: Ss and Se, or DECSCUSR where TERM is known to take it
    ProfileString se;   // the style back to the terminal's own
    ProfileString underline;   // the style that stands for the underline (overwrite) cursor
    ProfileString smacs, rmacs, enacs;
    // Bracketed paste where the terminal can keep a paste apart (common/paste.h says where):
    // on, off, and the marks the terminal puts around a paste ("" each where not).
    int paste;
    ProfileString paste_on, paste_off, paste_start, paste_end;
    // The keypad in the mode the entry's keys are sent in, and back: smkx and rmkx ("" each
    // where the entry does not declare both).
    ProfileString keypad_on, keypad_off;
    // VT100 line-drawing letter -> the terminal's byte for it; 0: none. Used outside a UTF-8
    // locale only, so an entry's U8 (no line-drawing set in UTF-8) never matters.
    char acs[128];
    ProfileString keys[PROFILE_KEY_MAX];   // by the index in TERMINFO_KEYS
};

// Reads the entry of term (null or "": $TERM) into p; no_color: NO_COLOR is set. Returns 0,
// or -1 when there is no such entry: p is then the conservative ANSI profile (cursor
// addressing, EL, ED, DL and IL, 8 colours, bracketed paste; no bce, ECH, scroll region,
// keypad mode or cursor style).
int profile_load(const char* term, int no_color, Profile* p);

// The profile of the program's terminal: loaded once by profile_read_terminal.
const Profile& profile_terminal();
// Loads it from $TERM and NO_COLOR. Returns as profile_load.
int profile_read_terminal();

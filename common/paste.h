#pragma once
// A paste as a terminal in bracketed paste mode marks it: its start mark, its text, its end
// mark. Both programs read pastes so: whether the terminal can mark them, where a mark stands
// in the bytes, and a paste's text up to its end mark, its bound or a pause. The standard
// library only: the terminal's strings are given.
#include <string>
#include <string_view>

// A mark, or a switch of the mode, longer than this counts as not declared.
constexpr int PASTE_MARK_MAX = 20;

// The switches of bracketed paste and the marks the terminal puts around a paste; all ""
// where the terminal marks no paste.
struct PasteMarks {
    std::string on, off, start, end;
};

// The marks of a terminal whose entry has these strings, padding and all (null: not
// declared): BE, BD, PS and PE where it declares all four; else, where it addresses the
// cursor the ANSI way (cup begins with Esc [), the standard ones, which such terminals that
// do not know the mode ignore; else none (a dumb terminal, a hardcopy one).
PasteMarks paste_marks_for(const char* be, const char* bd, const char* ps, const char* pe, const char* cup);

// A paste whose end mark has not come after this many bytes of text ends there; what
// follows of it at once is dropped up to its end mark.
constexpr int PASTE_TEXT_MAX = 64 * 1024;
// A paste whose end mark has not come ends when no byte has come for this long.
constexpr int PASTE_WAIT_MS = 1000;

// Where bytes stand to a mark.
enum {
    PASTE_MARK_NONE = -1,   // they do not start with it (or there is no mark)
    PASTE_MARK_BEGUN = 0,   // they are all a beginning of it: the next bytes may end it
    PASTE_MARK_WHOLE = 1,   // they start with all of it
};
int paste_mark_at(std::string_view bytes, std::string_view mark);

enum {
    PASTE_IDLE,       // no paste: bytes are keys
    PASTE_READING,    // from the start mark on, the bytes are the paste's text
    PASTE_DROPPING,   // past the bound: bytes are dropped up to the end mark
};

struct PasteReader {
    std::string end_mark;      // the terminal's (terminfo PE)
    std::string text;          // the text so far, at most PASTE_TEXT_MAX bytes
    int state = PASTE_IDLE;
    int ended = 0;             // 1: text is the whole paste, for the reader to take
};

// Starts a paste whose start mark has been read.
void paste_begin(PasteReader* p, const std::string& end_mark);
// Takes the bytes of a paste being read or dropped. Returns how many it took: the rest,
// which may be the start of the end mark, waits for the next bytes.
int paste_take(PasteReader* p, const char* bytes, int len);
// No byte came for PASTE_WAIT_MS: a paste being read ends with its text so far, and one
// being dropped is over. The bytes that waited are no part of it.
void paste_pause(PasteReader* p);

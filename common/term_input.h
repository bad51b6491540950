#pragma once
// Terminal bytes as they arrive, read alike by both programs: a terminal's report, which no
// key sends, is dropped whole wherever it comes; a paste is read whole between its marks; the
// rest are key bytes, in their order, for the caller to decode. It knows neither terminfo
// (the marks are given) nor the keys' codes. The standard library only.
#include <string>

#include "common/paste.h"

// A lone Esc is told from the start of a sequence by this pause after it; so is the end of
// a report that never came.
constexpr int TERM_ESC_WAIT_MS = 25;
// A sequence still open after this many bytes ends there; the rest of it that follows at
// once is dropped up to its end.
constexpr int TERM_REPORT_MAX = 4096;
// The start mark's first bytes ("Esc [ 2 0") past which a pause waits PASTE_WAIT_MS for the
// rest, as a slow link may split a paste's first write; a shorter beginning ("Esc [ 2") may
// be Insert, and waits the Esc pause.
constexpr int TERM_MARK_SURE = 4;

// The kinds of an escape sequence, by what ends it.
enum {
    TERM_SEQ_NONE,     // not one (a lone byte), or Esc and one byte
    TERM_SEQ_CSI,      // its final byte
    TERM_SEQ_OSC,      // BEL or ST
    TERM_SEQ_STRING,   // DCS, SOS, PM and APC: ST
};

// The kind of sequence that Esc and then byte open.
int term_seq_kind(unsigned char byte);
// The bytes of a sequence of that kind from bytes on, after its opening. Returns their count:
// with *ended 1, up to and with its end (a byte that cannot be in it ends it before itself);
// with *ended 0, all of them but for a last Esc, which may start its end (ST is Esc \).
int term_seq_rest(int kind, const unsigned char* bytes, int len, int* ended);
// The length of the escape sequence at the start of bytes (bytes[0] is Esc, len >= 1), by
// its form alone: a CSI sequence to its final byte (the Linux console's CSI [ and one byte),
// a string to its end, SS3 and one byte, Esc and one byte; Esc and Esc is the first Esc
// alone. *ended 0: it has not ended in len bytes (the count is then len).
int term_seq_length(const unsigned char* bytes, int len, int* ended);

struct TermInput {
    std::string start_mark, end_mark;   // a paste's marks; "": the terminal marks none
    std::string held;                   // bytes not yet given: the start of a sequence or a mark
    int cut = TERM_SEQ_NONE;            // the kind of a sequence cut at its bound, its rest dropped
    PasteReader paste;                  // a paste being read
};

// What term_input_next and term_input_pause give.
enum {
    TERM_INPUT_NONE,     // nothing yet
    TERM_INPUT_KEYS,     // key bytes: a run without Esc, or one sequence whole
    TERM_INPUT_PASTE,    // a paste's text, as it came
    TERM_INPUT_REPORT,   // a report dropped (a string, a CSI sequence with a private marker
                         // or of a form no key sends, a lone end mark, a sequence cut at its
                         // bound): its bytes
};

// A reader for a terminal that marks pastes so ("" each: it marks none).
void term_input_start(TermInput* in, const std::string& start_mark, const std::string& end_mark);
void term_input_add(TermInput* in, const char* bytes, int len);
// The next piece of the bytes so far, in out; what may still grow into a sequence or a mark
// waits for the next bytes.
int term_input_next(TermInput* in, std::string* out);
// How long to wait for more bytes before term_input_pause: -1 for as long as it takes.
int term_input_wait_ms(const TermInput* in);
// No byte came in time: a paste without its end mark ends with its text so far, a report
// begun is dropped, and what else waited (a lone Esc, the start of a mark or a sequence) is
// key bytes after all.
int term_input_pause(TermInput* in, std::string* out);

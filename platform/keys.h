#pragma once
// Terminal bytes to the PC's key codes.
#include <string>

#include "common/term_input.h"
#include "platform/key_codes.h"

// A lone Esc is told from the start of a sequence by this pause after it; so is the end of
// a terminal's report that never came.
constexpr int KEYS_ESC_WAIT_MS = TERM_ESC_WAIT_MS;
// A terminal's report still open after this many bytes ends there; the rest of it that
// follows at once is dropped up to its end.
constexpr int KEYS_REPORT_MAX = TERM_REPORT_MAX;

struct Profile;

// Adds the key sequences of the terminal's profile, besides the built-in ones, in place of
// those of an earlier call. Only sequences that start with Esc are taken: a single control
// byte always keeps its own meaning. Where the profile has bracketed paste, its marks are
// read as a paste's (by keys_input_next).
// Returns 0, or -1 when the profile is not from an entry (the built-in rows still serve).
int keys_init(const Profile* profile);

// Decodes the first key in bytes. Returns the bytes used (key set), 0 while a sequence
// is incomplete, -1 for an unknown sequence or a character the PC has no code for.
// A lone Esc is incomplete: the caller takes it as Esc when no more bytes follow in time.
// Esc followed by Esc is the first one pressed alone (1 byte used, KEY_ESC).
// A terminal's report is no key: a CSI sequence that is no key of the table, or a string
// (OSC, ended by BEL or ST; DCS, SOS, PM and APC, ended by ST) is unknown once it has
// ended, and incomplete while it has not, up to KEYS_REPORT_MAX bytes.
int keys_decode(const char* bytes, int len, KeyCode* key);

// The length of the unknown sequence at the start of bytes, to be dropped: a report whole
// (one not ended: all of bytes, but for a last Esc that may start its end once it has
// reached KEYS_REPORT_MAX), the Linux console's CSI [ and one byte, SS3 and one byte, Esc
// and one byte, a whole UTF-8 character (one byte of invalid UTF-8), otherwise 1. At
// least 1, never more than len (len >= 1).
int keys_unknown_length(const char* bytes, int len);

// Terminal bytes as they arrive, read into keys and pastes by the reader both programs share
// (common/term_input.h): a report is dropped whole wherever it comes, a paste is read whole,
// and what one read leaves incomplete waits for the next.
struct KeyInput {
    TermInput reader;      // reports dropped, pastes read, the rest given as key bytes
    int started = 0;       // 1: the reader has the marks of keys_init
    std::string typed;     // key bytes not yet decoded
    // The text of the paste last given, as the PC's codes: a character without one, or a
    // byte of invalid UTF-8, is 0, which no field takes; line ends and tabs as they came.
    std::string pasted;
};
// What keys_input_next and keys_input_pause give.
enum { KEYS_INPUT_NONE, KEYS_INPUT_KEY, KEYS_INPUT_PASTE };

void keys_input_add(KeyInput* in, const char* bytes, int len);
// The next key (key set) or paste (its text in pasted) of the bytes so far, or none yet.
int keys_input_next(KeyInput* in, KeyCode* key);
// How long to wait for more bytes before keys_input_pause: -1 for as long as it takes.
int keys_input_wait_ms(const KeyInput* in);
// No byte came in time: a lone Esc is Esc, a paste without its end mark ends there with its
// text; whatever else waited is dropped (KEYS_INPUT_NONE).
int keys_input_pause(KeyInput* in, KeyCode* key);

#pragma once
// What a prompt reads from the terminal, over the reader both programs share
// (common/term_input.h): a terminal's report is dropped whole wherever it comes, a paste is
// read whole, and the keys are kept in their order.
//
// A paste ends at its end mark, or where none has come, PASTE_WAIT_MS after its last byte.
// At a key wait it is dropped whole; at a line prompt its first line is typed, up to
// PASTE_TEXT_MAX bytes, tabs as blanks, other control characters dropped, and its line end
// and the rest with them, so that it never ends the line.
#include <cstddef>
#include <string>

#include "common/term_input.h"

struct TtyInput {
    TermInput reader;          // reports dropped, pastes read, the rest given as key bytes
    bool keep_line = false;    // a paste's first line is typed (a line prompt), else dropped
    std::string keys;          // key bytes read and not yet taken, a paste's first line among them
};

// Starts the input of a prompt on a terminal that marks pastes so ("" each: it marks none).
void tty_input_start(TtyInput* in, const std::string& start_mark, const std::string& end_mark, bool keep_line);
// Takes bytes read. Returns the number of pastes dropped in them.
int tty_input_take(TtyInput* in, const char* bytes, size_t count);
// How long to wait for more bytes before tty_input_pause: -1 for as long as it takes.
int tty_input_wait_ms(const TtyInput& in);
// No byte came for as long as tty_input_wait_ms asked. Returns the pastes dropped.
int tty_input_pause(TtyInput* in);
// Takes the first key of the keys read into key: a character, or a sequence whole (one
// Esc that a pause ended is Esc). Returns 0, or -1 while there is none.
int tty_input_key(TtyInput* in, std::string* key);

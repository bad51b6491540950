#pragma once
// The controlling terminal, for questions and key waits; plain lines go to stdout.
#include <cstddef>
#include <string>

#include "common/paste.h"

// /dev/tty, opened once for reading and writing; -1 when the program has no terminal.
int tty_open();
constexpr int TTY_SPECIAL_KEY = 0;   // a key that sends a sequence: an arrow, a function key
constexpr int TTY_KEY_F1 = 0x100;    // F1, which asks for help

// Shows shown (with show_now) and reads one key without echo: the terminal is raw only
// while it is read, and input typed before that is dropped. Stopped with Ctrl-Z and brought back
// with fg, the terminal is raw again and shown is written once more. A paste is no key: it is
// dropped whole with a beep, and the wait goes on. Returns its byte, TTY_KEY_F1,
// TTY_SPECIAL_KEY for another sequence, or -1.
int tty_read_key(int fd, const std::string& shown, bool show_now);
void tty_write(int fd, const char* text);
// Brings the terminal back, its paste marks off, if a prompt's wait was cut short by a signal
// (async-signal-safe).
void tty_restore();
// Makes the terminal raw again, its paste marks on, after a stop and continue (Ctrl-Z, fg)
// during a prompt's wait, since the shell took it back meanwhile (async-signal-safe).
void tty_resume();
// The size of the terminal on fd, or 24 rows and 80 columns when it tells none.
void tty_size(int fd, int* rows, int* cols);

// A line prompt's wait, for the line editor, from start to end: the terminal's mode as it
// was at the start is given back at a signal, during a stop and at the end; the editor's own
// mode is taken at its first read and set again after fg. The terminal marks pastes meanwhile.
void tty_line_start(int fd);
void tty_line_end(int fd);
// Whether the program went on after a stop (the line is to be shown again), or the terminal
// changed its size, since the last look; each is told once.
bool tty_line_resumed();
bool tty_line_resized();

// Where the entry of TERM declares all of BE, BD, PS and PE, the terminal marks a paste (PS
// before it, PE after it) while a prompt waits. A paste ends at its end mark, or where none
// has come, PASTE_WAIT_MS after its last byte (common/paste.h reads it). At a key wait it is
// dropped whole; at a line prompt its first line is typed, up to PASTE_TEXT_MAX bytes, tabs
// as blanks, other control characters dropped, and its line end and the rest with them, so
// that it never ends the line.

// What a prompt has read of a paste.
struct Paste {
    std::string start, end;      // the marks; empty: the terminal marks no paste
    bool keep_line = false;      // the first line is typed (a line prompt), else dropped
    bool cut_marks = false;      // bytes come one at a time, so a read may end inside a mark
    PasteReader reader;          // the paste being read, its text so far
    size_t looked_at = 0;        // bytes of its text already typed or dropped
    bool line_ended = false;     // its first line has ended: the rest is dropped
    std::string held;            // the start of a mark, or what may still grow into one
};

// The record for a prompt of this terminal, with its marks where it declares them.
Paste tty_paste(bool keep_line, bool cut_marks);
// Takes bytes read: those typed, and the first line of a paste where it is kept, go to out in
// their order. Returns the number of pastes that began in them.
int paste_take(Paste* p, const char* bytes, size_t count, std::string* out);
// No byte has come for a second: a paste ends, a cut mark was typed bytes after all.
void paste_quiet(Paste* p, std::string* out);
// Whether a paste or a cut mark waits for more bytes, a second at most.
bool paste_open(const Paste& p);
// Reads at most size bytes from fd into buffer, taken by p into out; waits a second at most
// while p is open. Returns the pastes begun, or -1 with errno 0 at the end of the input,
// EINTR when a signal cut the wait short, another on an error.
int tty_read_typed(int fd, Paste* p, char* buffer, size_t size, std::string* out);

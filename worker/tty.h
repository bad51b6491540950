#pragma once
// The controlling terminal, for questions and key waits; plain lines go to stdout.
#include <cstddef>
#include <string>

#include "worker/tty_input.h"

// /dev/tty, opened once for reading and writing; -1 when the program has no terminal.
int tty_open();
constexpr int TTY_SPECIAL_KEY = 0;   // a key that sends a sequence: an arrow, a function key
constexpr int TTY_KEY_F1 = 0x100;    // F1, which asks for help

// Shows shown (with show_now) and reads one key of in without echo: the terminal is raw only
// while it is read, and input typed before that is dropped (in holds the keys after one of
// the same burst, for the question to take one after another or drop). Stopped with Ctrl-Z
// and brought back with fg, the terminal is raw again and shown is written once more. A
// paste is no key: it is dropped whole with a beep, and the wait goes on; a report is dropped
// whole. Returns its byte, TTY_KEY_F1, TTY_SPECIAL_KEY for another sequence, or -1.
int tty_read_key(int fd, TtyInput* in, const std::string& shown, bool show_now);
void tty_write(int fd, const char* text);
// Brings the terminal back, its paste marks and keypad mode off, if a prompt's wait was cut
// short by a signal (async-signal-safe).
void tty_restore();
// Makes the terminal raw again, its paste marks and keypad mode on, after a stop and continue
// (Ctrl-Z, fg) during a prompt's wait, since the shell took it back meanwhile
// (async-signal-safe).
void tty_resume();
// The size of the terminal on fd, or 24 rows and 80 columns when it tells none.
void tty_size(int fd, int* rows, int* cols);

// A line prompt's wait, for the line editor, from start to end: the terminal's mode as it
// was at the start is given back at a signal, during a stop and at the end; the editor's own
// mode is taken at its first read and set again after fg. The terminal marks pastes and its
// keypad is in application mode meanwhile.
void tty_line_start(int fd);
void tty_line_end(int fd);
// Whether the program went on after a stop (the line is to be shown again), or the terminal
// changed its size, since the last look; each is told once.
bool tty_line_resumed();
bool tty_line_resized();

// While a prompt waits, the terminal marks pastes where it can keep one apart (the rule of
// common/paste.h, from TERM's entry), and its keypad is in the mode the entry's keys are sent
// in where the entry declares smkx and rmkx; a job that asks nothing writes nothing to it.

// The input of a prompt of this terminal, with its paste marks; keep_line: a line prompt.
TtyInput tty_input(bool keep_line);
// Reads at most size bytes from fd into buffer, taken by in; waits no longer than in asks
// while it holds the start of a sequence, a mark or a paste. Returns the pastes dropped, or
// -1 with errno 0 at the end of the input, EINTR when a signal cut the wait short, another
// on an error.
int tty_read_typed(int fd, TtyInput* in, char* buffer, size_t size);

#pragma once
// The controlling terminal, for questions and key waits; plain lines go to stdout.
#include <string>

// /dev/tty, opened once for reading and writing; -1 when the program has no terminal.
int tty_open();
constexpr int TTY_SPECIAL_KEY = 0;   // a key that sends a sequence: an arrow, a function key
constexpr int TTY_KEY_F1 = 0x100;    // F1, which asks for help


// Shows shown (with show_now) and reads one key without echo: the terminal is raw only
// while it is read, and input typed before that is dropped. Stopped with Ctrl-Z and brought back
// with fg, the terminal is raw again and shown is written once more. Returns its byte,
// TTY_KEY_F1, TTY_SPECIAL_KEY for another sequence, or -1.
int tty_read_key(int fd, const std::string& shown, bool show_now);
void tty_write(int fd, const char* text);
// Brings the terminal back if a key read was cut short by a signal (async-signal-safe).
void tty_restore();
// Makes the terminal raw again after a stop and continue (Ctrl-Z, fg) during a key read,
// since the shell took it back meanwhile (async-signal-safe).
void tty_resume();
// The size of the terminal on fd, or 24 rows and 80 columns when it tells none.
void tty_size(int fd, int* rows, int* cols);

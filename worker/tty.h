#pragma once
// The controlling terminal, for questions and key waits; plain lines go to stdout.
#include <string>

// /dev/tty, opened once for reading and writing; -1 when the program has no terminal.
int tty_open();
constexpr int TTY_SPECIAL_KEY = 0;   // a key that sends a sequence: an arrow, a function key

// One key without echo: the terminal is raw only while it is read, and input typed
// before and after it is dropped. Returns its byte, TTY_SPECIAL_KEY, or -1.
int tty_read_key(int fd);
// One line as the terminal edits it, without its newline. Returns 0, or -1 at its end.
int tty_read_line(int fd, std::string* line);
void tty_write(int fd, const char* text);
// Brings the terminal back if a key read was cut short by a signal (async-signal-safe).
void tty_restore();
// Makes the terminal raw again after a stop and continue (Ctrl-Z, fg) during a key read,
// since the shell took it back meanwhile (async-signal-safe).
void tty_resume();
// The size of the terminal on fd, or 24 rows and 80 columns when it tells none.
void tty_size(int fd, int* rows, int* cols);

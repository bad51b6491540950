#pragma once
// The real terminal: the only file that touches the tty.

enum {
    TERMINAL_OK = 0,
    TERMINAL_NOT_A_TTY = -1,
    TERMINAL_NO_CURSOR = -2,   // the terminal cannot place the cursor
};

// Checks that standard input and output are a terminal and notes its type. Changes nothing yet.
int terminal_open();
// Raw mode: no echo, no line buffering, Ctrl-C as a byte. Idempotent.
int terminal_raw_on();
// Gives back the modes the terminal had before raw mode. Idempotent; safe at any end.
void terminal_restore();
int terminal_is_raw();

// Waits up to wait_ms (-1: for ever) for bytes. Returns the count read, 0 on time-out or
// when the picture must be shown anew (a resize, a continue after a stop), -1 at the end of
// input (hang-up, also a terminal gone while the program was stopped). Signals that end the program are acted on here: the
// end hook gives the terminal back, then the signal ends the program.
int terminal_read(char* buf, int size, int wait_ms);
// Buffers bytes for the terminal; terminal_flush sends them.
void terminal_write(const char* bytes, int len);
void terminal_flush();

// The terminal's size now.
int terminal_size(int* rows, int* cols);
// 1 once after the terminal was resized or resumed, then 0.
int terminal_changed();
// 1 when the locale asks for UTF-8.
int terminal_utf8();

// Called with the signal (0 for a stop) before a signal ends or stops the program,
// so the terminal is given back first.
void terminal_set_end_hook(void (*hook)(int));
// Stops the program as SIGTSTP does, at the next read: the terminal is given back first and
// taken again when it continues. Nothing happens where the stop was ignored at the start;
// where no shell could continue the program, the terminal is taken again at once.
void terminal_suspend();
// Raises the interrupt signal where the key was read, so its handler runs right here.
int terminal_deliver_interrupt();
// Lifts the hold on signals and gives each the action it had when the program started (an
// ignored one stays ignored), before another program takes this one's place or a signal ends it.
void terminal_release_signals();

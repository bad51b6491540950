#pragma once
// A real program in a pseudo-terminal: keys go in as a terminal sends them, and the
// screen comes back through libvterm, as cells with PC attribute bytes.
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <sys/types.h>
#include <termios.h>
#include <vector>

#include "tests/support/position.h"

struct VTerm;
struct VTermScreen;

// One program on one pseudo-terminal. libvterm calls back into the record, so it stays
// where it was started until term_stop: it cannot be copied or moved.
struct Term {
    int master_fd = -1;          // -1: not started, or stopped
    pid_t pid = -1;              // -1: not started
    int reaped = 0;              // 1 once the program's exit was collected
    int exit_status = -1;        // exit code, or 128 + signal; -1 while running
    int at_eof = 0;              // 1 once the program's side of the terminal is closed
    int rows = 0;
    int cols = 0;
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    long bytes_read = 0;         // everything the program wrote
    // 1: every erase reaches the screen in the terminal's own colours, as a terminal without
    // bce shows it (libvterm itself always erases in the pen's background). Set before term_start.
    int erase_in_own_colours = 0;
    // 1: output keeps every byte the program wrote, as it wrote them. Set before term_start.
    int keep_output = 0;
    std::string output;
    std::string held_sequence;   // the start of an escape sequence that a read cut off
    std::string pen_sgr;         // the SGR sequences since the last reset
    int bells = 0;
    int cursor_visible = 1;
    int cursor_blink = 1;
    int cursor_shape = 1;        // VTERM_PROP_CURSORSHAPE_*: 1 block, 2 underline, 3 bar
    std::chrono::steady_clock::time_point started;
    std::chrono::steady_clock::time_point last_output;   // the last read that brought bytes
    std::chrono::steady_clock::time_point exited;        // when the exit was collected

    Term() = default;
    Term(const Term&) = delete;
    Term& operator=(const Term&) = delete;
};

// Starts program (a path, run by execv) with args after argv[0] in cwd (nullptr: here),
// on a rows x cols terminal. The environment is this process's with TERM=xterm-256color,
// LANG and LC_ALL C.UTF-8, COLUMNS and LINES removed; then each env_extra entry
// "NAME=value" sets a variable and "-NAME" removes one.
// Returns 0, or -1 when the program could not be started (nothing is left running).
int term_start(Term* t, const char* program, const std::vector<std::string>& args,
               const std::vector<std::string>& env_extra, const char* cwd,
               int rows = 25, int cols = 80);
// Kills the program if it still runs, collects it and frees everything. Safe to repeat.
void term_stop(Term* t);

// Writes bytes to the program as typed keys. Returns 0, or -1 if they could not all be sent.
int term_send(Term* t, const std::string& bytes);
// Puts bytes on the screen as if another program had written them to the terminal behind
// this one's back.
void term_scribble(Term* t, const std::string& bytes);
// Reads what the program wrote within wait_ms (0: only what is there) into the screen.
// Returns the bytes read, or -1 once the program's output has ended and nothing is left.
int term_pump(Term* t, int wait_ms);

// Pumps until ready(t) holds. Returns 0, or -1 on time-out or when the output ends first.
int term_wait(Term* t, const std::function<bool(Term*)>& ready, int timeout_ms);
// Waits until row (-1: any row) contains text (UTF-8). Returns 0 or -1.
int term_wait_text(Term* t, int row, const std::string& text, int timeout_ms);
// Reads the rest of the output and collects the program's exit. status (may be nullptr)
// gets the exit code, or 128 + the signal that ended it. Returns 0, or -1 on time-out.
int term_wait_exit(Term* t, int timeout_ms, int* status);
// Waits until no output has come for quiet_ms. Returns 0, 1 when the output has ended
// instead, -1 on time-out. Waiting on content is better wherever the content is known.
int term_quiet(Term* t, int quiet_ms, int timeout_ms);

// The row as UTF-8, every column, trailing blanks kept.
std::string term_row_text(const Term* t, int row);
// Rows top to bottom (both included), joined with '\n'.
std::string term_screen_text(const Term* t, int top, int bottom);
// The cell's colours as a PC attribute byte: foreground in bits 0-3, background in 4-6,
// blink in 7. Default colours count as light grey on black; bold counts as intensity;
// reverse swaps the two. -1: a colour outside the sixteen ANSI ones.
int term_cell_attr(const Term* t, int row, int col);
// The cell's character as a code point; an empty cell is ' '.
uint32_t term_cell_char(const Term* t, int row, int col);
void term_cursor(const Term* t, int* row, int* col);
Pos term_cursor_pos(const Term* t);
int term_cursor_visible(const Term* t);
int term_cursor_blink(const Term* t);
// VTERM_PROP_CURSORSHAPE_*: 1 block, 2 underline, 3 bar.
int term_cursor_shape(const Term* t);
int term_bells(const Term* t);
long term_bytes(const Term* t);
// Microseconds from the start to now, to the last read that brought output, and to the
// collection of the program's exit (-1 while it runs).
long term_elapsed_us(const Term* t);
long term_last_output_us(const Term* t);
long term_exit_us(const Term* t);
// The program's terminal modes now; after its exit, the modes it left behind.
// Returns 0, or -1 when they cannot be read.
int term_tcgetattr(const Term* t, struct termios* out);

// How long a test waits for what it expects of the program: far beyond what that takes, so
// that a busy machine never runs it out and a fault still ends the test.
constexpr int TERM_WAIT_MS = 5000;

// Keys as xterm sends them. Esc is told from the start of a sequence by a short pause,
// so nothing may be sent right after it: wait on its effect first.
constexpr char TERM_KEY_ESC[]       = "\x1b";
constexpr char TERM_KEY_ENTER[]     = "\r";
constexpr char TERM_KEY_BACKSPACE[] = "\x7f";
constexpr char TERM_KEY_TAB[]       = "\t";
constexpr char TERM_KEY_CTRL_C[]    = "\x03";
// cursor keys, normal mode
constexpr char TERM_KEY_UP[]        = "\x1b[A";
constexpr char TERM_KEY_DOWN[]      = "\x1b[B";
constexpr char TERM_KEY_RIGHT[]     = "\x1b[C";
constexpr char TERM_KEY_LEFT[]      = "\x1b[D";
constexpr char TERM_KEY_HOME[]      = "\x1b[H";
constexpr char TERM_KEY_END[]       = "\x1b[F";
// editing keypad
constexpr char TERM_KEY_INS[]       = "\x1b[2~";
constexpr char TERM_KEY_DEL[]       = "\x1b[3~";
constexpr char TERM_KEY_PGUP[]      = "\x1b[5~";
constexpr char TERM_KEY_PGDN[]      = "\x1b[6~";
// function keys
constexpr char TERM_KEY_F1[]        = "\x1bOP";
constexpr char TERM_KEY_F2[]        = "\x1bOQ";
constexpr char TERM_KEY_F3[]        = "\x1bOR";
constexpr char TERM_KEY_F4[]        = "\x1bOS";
constexpr char TERM_KEY_F5[]        = "\x1b[15~";
constexpr char TERM_KEY_F6[]        = "\x1b[17~";
constexpr char TERM_KEY_F7[]        = "\x1b[18~";
constexpr char TERM_KEY_F8[]        = "\x1b[19~";
constexpr char TERM_KEY_F9[]        = "\x1b[20~";
constexpr char TERM_KEY_F10[]       = "\x1b[21~";

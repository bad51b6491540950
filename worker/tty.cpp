#include "worker/tty.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include "common/job_stop.h"
#include "common/keys.h"
#include "common/paste.h"
#include "common/term_padding.h"
#include "worker/threads.h"

// term.h defines a macro for every capability name, so it comes after everything else.
#include <term.h>

namespace {

constexpr unsigned char TTY_ESC = 27;
constexpr size_t MODE_SIZE = 32;       // room for a mark or a mode switch, its end included
static_assert(PASTE_MARK_MAX < MODE_SIZE, "room for every paste mark");

int tty_fd = -2;                       // -2: not opened yet
struct termios saved_mode;
struct termios raw_mode;
volatile sig_atomic_t raw_fd = -1;     // the terminal while a prompt waits on it, else -1
volatile sig_atomic_t raw_known = 1;   // raw_mode is the prompt's mode, to set again after fg
char resume_text[512];                 // written again when the program goes on after a stop
volatile sig_atomic_t resume_shown = 0;   // resume_text is on the screen: write it again after fg
volatile sig_atomic_t resumed = 0;     // went on after a stop during a wait
volatile sig_atomic_t resized = 0;     // the terminal changed its size during a line prompt

// The modes of the terminal while a prompt waits, looked up with its first opening: paste
// marks, the switches of bracketed paste and of the keypad's mode ("" each: none).
struct Modes {
    char paste_on[MODE_SIZE], paste_off[MODE_SIZE], start[MODE_SIZE], end[MODE_SIZE];
    char keypad_on[MODE_SIZE], keypad_off[MODE_SIZE];
};
Modes modes;
volatile sig_atomic_t modes_sent = 0;  // the modes are on now: on sent, off not yet

void write_text(int fd, const char* text) {
    if (!*text) return;
    ssize_t ignored = write(fd, text, strlen(text));
    (void)ignored;
}

// Switches the prompt's modes on or off; each is sent only where it changes something.
void send_modes(int fd, bool on) {
    if (fd < 0 || bool(modes_sent) == on) return;
    write_text(fd, on ? modes.paste_on : modes.keypad_off);
    write_text(fd, on ? modes.keypad_on : modes.paste_off);
    modes_sent = on;
}

// The capability's string, or null where the entry does not declare it.
const char* declared(const char* name) {
    const char* s = tigetstr(name);
    return s == nullptr || s == reinterpret_cast<const char*>(-1) ? nullptr : s;
}

void copy_mode(const std::string& text, char* to) {
    if (text.size() < MODE_SIZE) strcpy(to, text.c_str());
}

void look_up_modes(int fd) {
    TERMINAL* before = cur_term;
    int error = 0;
    const char* term = getenv("TERM");
    if (!term || !*term || setupterm(term, fd, &error) != 0) {
        set_curterm(before);
        return;
    }
    PasteMarks marks = paste_marks_for(declared("BE"), declared("BD"), declared("PS"), declared("PE"), declared("cup"));
    copy_mode(marks.on, modes.paste_on);
    copy_mode(marks.off, modes.paste_off);
    copy_mode(marks.start, modes.start);
    copy_mode(marks.end, modes.end);
    const char* keypad_on = declared("smkx");
    const char* keypad_off = declared("rmkx");
    std::string on = keypad_on ? term_without_padding(keypad_on) : "";
    std::string off = keypad_off ? term_without_padding(keypad_off) : "";
    if (!on.empty() && !off.empty() && on.size() < MODE_SIZE && off.size() < MODE_SIZE) {
        copy_mode(on, modes.keypad_on);
        copy_mode(off, modes.keypad_off);
    }
    del_curterm(set_curterm(before));
}

// Ctrl-Z during a wait: the terminal as it was, its modes off, while stopped; the prompt's
// modes again after fg.
void on_suspend(int) {
    int saved_errno = errno;
    int fd = raw_fd;
    if (fd >= 0) {
        send_modes(fd, false);
        tcsetattr(fd, TCSANOW, &saved_mode);
        write_text(fd, "\n");
    }
    job_stop(0);
    // here again after fg
    if (fd >= 0) {
        if (raw_known) tcsetattr(fd, TCSAFLUSH, &raw_mode);
        send_modes(fd, true);
        if (resume_shown) write_text(fd, resume_text);
        resumed = 1;
    }
    errno = saved_errno;
}

void on_resize(int) { resized = 1; }

// Ctrl-Z during a wait goes to on_suspend, unless whoever started us ignores it.
// Returns whether it was caught; *old is what to put back.
bool catch_stop(struct sigaction* old) {
    struct sigaction stop;
    memset(&stop, 0, sizeof stop);
    stop.sa_handler = on_suspend;
    sigemptyset(&stop.sa_mask);
    if (sigaction(SIGTSTP, nullptr, old) != 0 || old->sa_handler == SIG_IGN) return false;
    return sigaction(SIGTSTP, &stop, nullptr) == 0;
}

// What a wait put in place of the signals' handlers, to put back at its end.
struct sigaction old_stop, old_resize;
bool stop_caught = false;

// A prompt's wait on fd: Ctrl-Z is caught before the terminal changes, so that no stop finds
// it changed and uncaught.
void wait_start(int fd) {
    stop_caught = catch_stop(&old_stop);
    raw_fd = fd;
}

// The wait's end: the modes off, the terminal's mode as it was, Ctrl-Z as it was.
void wait_end(int fd, int when) {
    send_modes(fd, false);
    tcsetattr(fd, when, &saved_mode);
    raw_fd = -1;
    if (stop_caught) sigaction(SIGTSTP, &old_stop, nullptr);
}

}  // namespace

int tty_open() {
    require_job_thread("tty_open");
    if (tty_fd == -2) {
        tty_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (tty_fd >= 0) look_up_modes(tty_fd);
    }
    return tty_fd;
}

TtyInput tty_input(bool keep_line) {
    TtyInput in;
    tty_input_start(&in, modes.start, modes.end, keep_line);
    return in;
}

int tty_read_typed(int fd, TtyInput* in, char* buffer, size_t size) {
    int wait_ms = tty_input_wait_ms(*in);
    if (wait_ms >= 0) {
        struct pollfd ready = { fd, POLLIN, 0 };
        int got = poll(&ready, 1, wait_ms);
        if (got < 0) return -1;
        if (got == 0) return tty_input_pause(in);
    }
    if (!raw_known && tcgetattr(fd, &raw_mode) == 0) raw_known = 1;
    ssize_t got = read(fd, buffer, size);
    if (got == 0) errno = 0;
    if (got <= 0) return -1;
    return tty_input_take(in, buffer, size_t(got));
}

namespace {

// The next key of in, read as it comes; a paste is dropped with a beep, and the wait goes on.
// Returns 0 with the key's bytes, or -1.
int read_key(int fd, TtyInput* in, std::string* key) {
    char bytes[256];
    while (tty_input_key(in, key) != 0) {
        int dropped = tty_read_typed(fd, in, bytes, sizeof bytes);
        if (dropped < 0 && errno == EINTR) continue;
        if (dropped < 0) return -1;
        for (; dropped > 0; dropped--) tty_write(fd, "\a");
    }
    return 0;
}

}  // namespace

int tty_read_key(int fd, TtyInput* in, const std::string& shown, bool show_now) {
    require_job_thread("tty_read_key");
    if (tcgetattr(fd, &saved_mode) != 0) return -1;
    raw_mode = saved_mode;
    // Ctrl-C still interrupts; the handler puts the mode back
    raw_mode.c_lflag &= ~(ICANON | ECHO);
    raw_mode.c_cc[VMIN] = 1;
    raw_mode.c_cc[VTIME] = 0;
    raw_known = 1;
    size_t length = std::min(shown.size(), sizeof resume_text - 1);
    memcpy(resume_text, shown.data(), length);
    resume_text[length] = '\0';
    // the question is written again after fg only once it was on the screen
    resume_shown = !show_now;
    wait_start(fd);
    std::string key;
    int result = -1;
    if (tcsetattr(fd, TCSAFLUSH, &raw_mode) == 0) {
        send_modes(fd, true);
        // shown only now, so that a key typed as soon as it appears is not dropped
        if (show_now) {
            resume_shown = 1;
            tty_write(fd, resume_text);
        }
        result = read_key(fd, in, &key);
    }
    wait_end(fd, TCSAFLUSH);
    if (result < 0) return -1;
    if (key.size() == 1 || (unsigned char)key[0] != TTY_ESC) return (unsigned char)key[0];
    for (const char* f1 : F1_SEQUENCES)
        if (key == f1) return TTY_KEY_F1;
    return TTY_SPECIAL_KEY;
}

void tty_line_start(int fd) {
    require_job_thread("tty_line_start");
    if (tcgetattr(fd, &saved_mode) != 0) return;
    // the editor's own mode is taken at its first read
    raw_known = 0;
    resume_shown = 0;
    resumed = 0;
    resized = 0;
    struct sigaction resize;
    memset(&resize, 0, sizeof resize);
    resize.sa_handler = on_resize;
    sigemptyset(&resize.sa_mask);
    sigaction(SIGWINCH, &resize, &old_resize);
    wait_start(fd);
    send_modes(fd, true);
}

void tty_line_end(int fd) {
    if (raw_fd != fd) return;
    wait_end(fd, TCSANOW);
    raw_known = 1;
    sigaction(SIGWINCH, &old_resize, nullptr);
}

bool tty_line_resumed() {
    bool was = resumed;
    resumed = 0;
    return was;
}

bool tty_line_resized() {
    bool was = resized;
    resized = 0;
    return was;
}

void tty_write(int fd, const char* text) {
    require_job_thread("tty_write");
    size_t left = strlen(text);
    while (left > 0) {
        ssize_t put = write(fd, text, left);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) return;
        text += put;
        left -= size_t(put);
    }
}

void tty_restore() {
    if (raw_fd < 0) return;
    send_modes(raw_fd, false);
    tcsetattr(raw_fd, TCSANOW, &saved_mode);
}

void tty_resume() {
    if (raw_fd < 0) return;
    if (raw_known) tcsetattr(raw_fd, TCSANOW, &raw_mode);
    // the shell may have switched the modes off meanwhile
    modes_sent = 0;
    send_modes(raw_fd, true);
    resumed = 1;
}

void tty_size(int fd, int* rows, int* cols) {
    struct winsize size;
    memset(&size, 0, sizeof size);
    bool known = fd >= 0 && ioctl(fd, TIOCGWINSZ, &size) == 0;
    *rows = known && size.ws_row > 0 ? size.ws_row : 24;
    *cols = known && size.ws_col > 0 ? size.ws_col : 80;
}

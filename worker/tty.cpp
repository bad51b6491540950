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
#include "worker/threads.h"

// term.h defines a macro for every capability name, so it comes after everything else.
#include <term.h>

namespace {

constexpr unsigned char TTY_ESC = 27;
constexpr size_t MARK_SIZE = 32;       // room for a mark or a mode switch, its end included

int tty_fd = -2;                       // -2: not opened yet
struct termios saved_mode;
struct termios raw_mode;
volatile sig_atomic_t raw_fd = -1;     // the terminal while a prompt waits on it, else -1
volatile sig_atomic_t raw_known = 1;   // raw_mode is the prompt's mode, to set again after fg
char resume_text[512];                 // written again when the program goes on after a stop
volatile sig_atomic_t resume_shown = 0;   // resume_text is on the screen: write it again after fg
volatile sig_atomic_t resumed = 0;     // went on after a stop during a wait
volatile sig_atomic_t resized = 0;     // the terminal changed its size during a line prompt

// The paste marks of the terminal's entry, looked up with the terminal's first opening.
struct Marks {
    char on[MARK_SIZE], off[MARK_SIZE], start[MARK_SIZE], end[MARK_SIZE];
    bool known;                        // all four are declared
};
Marks marks;
volatile sig_atomic_t marks_sent = 0;  // the terminal marks pastes now: on sent, off not yet

void write_text(int fd, const char* text) {
    ssize_t ignored = write(fd, text, strlen(text));
    (void)ignored;
}

// Has the terminal mark pastes, or stop; each is sent only where it changes something.
void send_marks(int fd, bool on) {
    if (!marks.known || fd < 0 || bool(marks_sent) == on) return;
    write_text(fd, on ? marks.on : marks.off);
    marks_sent = on;
}

// Copies the capability into to; false where the entry does not declare it or it is too long.
bool copy_capability(const char* name, char* to) {
    const char* s = tigetstr(name);
    if (s == nullptr || s == reinterpret_cast<const char*>(-1) || *s == '\0' || strlen(s) >= MARK_SIZE) return false;
    strcpy(to, s);
    return true;
}

void look_up_marks(int fd) {
    TERMINAL* before = cur_term;
    int error = 0;
    const char* term = getenv("TERM");
    if (!term || !*term || setupterm(term, fd, &error) != 0) {
        set_curterm(before);
        return;
    }
    marks.known = copy_capability("BE", marks.on) && copy_capability("BD", marks.off) &&
                  copy_capability("PS", marks.start) && copy_capability("PE", marks.end);
    del_curterm(set_curterm(before));
}

// Ctrl-Z during a wait: the terminal as it was, its marks off, while stopped; the prompt's
// mode and marks again after fg.
void on_suspend(int) {
    int saved_errno = errno;
    int fd = raw_fd;
    if (fd >= 0) {
        send_marks(fd, false);
        tcsetattr(fd, TCSANOW, &saved_mode);
        write_text(fd, "\n");
    }
    job_stop(0);
    // here again after fg
    if (fd >= 0) {
        if (raw_known) tcsetattr(fd, TCSAFLUSH, &raw_mode);
        send_marks(fd, true);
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

// The wait's end: the marks off, the terminal's mode as it was, Ctrl-Z as it was.
void wait_end(int fd, int when) {
    send_marks(fd, false);
    tcsetattr(fd, when, &saved_mode);
    raw_fd = -1;
    if (stop_caught) sigaction(SIGTSTP, &old_stop, nullptr);
}

// The text of the paste read since the last look: at a line prompt, its first line is typed.
void type_first_line(Paste* p, std::string* out) {
    const std::string& text = p->reader.text;
    for (; p->looked_at < text.size(); p->looked_at++) {
        auto c = (unsigned char)text[p->looked_at];
        if (!p->keep_line || p->line_ended) continue;
        if (c == '\r' || c == '\n') p->line_ended = true;
        else if (c == '\t') out->push_back(' ');
        else if (c >= 0x20 && c != 0x7f) out->push_back(char(c));
    }
}

// Takes the bytes of rest outside a paste, up to a paste's start; returns how many.
size_t take_typed(Paste* p, std::string_view rest, std::string* out, int* begun) {
    // the end mark of a paste already ended is no key
    if (paste_mark_at(rest, p->end) == PASTE_MARK_WHOLE) return p->end.size();
    if (paste_mark_at(rest, p->start) == PASTE_MARK_WHOLE) {
        paste_begin(&p->reader, p->end);
        p->looked_at = 0;
        p->line_ended = false;
        ++*begun;
        return p->start.size();
    }
    // what may still grow into a mark waits for the next bytes
    if (paste_mark_at(rest, p->end) == PASTE_MARK_BEGUN || paste_mark_at(rest, p->start) == PASTE_MARK_BEGUN) return 0;
    out->push_back(rest[0]);
    return 1;
}

}  // namespace

int tty_open() {
    require_job_thread("tty_open");
    if (tty_fd == -2) {
        tty_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (tty_fd >= 0) look_up_marks(tty_fd);
    }
    return tty_fd;
}

Paste tty_paste(bool keep_line, bool cut_marks) {
    Paste p;
    if (marks.known) {
        p.start = marks.start;
        p.end = marks.end;
    }
    p.keep_line = keep_line;
    p.cut_marks = cut_marks;
    return p;
}

int paste_take(Paste* p, const char* bytes, size_t count, std::string* out) {
    p->held.append(bytes, count);
    int begun = 0;
    size_t at = 0;
    while (at < p->held.size()) {
        std::string_view rest = std::string_view(p->held).substr(at);
        if (p->reader.state == PASTE_IDLE) {
            size_t took = take_typed(p, rest, out, &begun);
            if (took == 0) break;
            at += took;
            continue;
        }
        at += size_t(paste_take(&p->reader, rest.data(), int(rest.size())));
        type_first_line(p, out);
        // what the paste did not take may be the start of its end mark
        if (p->reader.state != PASTE_IDLE) break;
    }
    p->held.erase(0, at);
    // a key's whole sequence comes in one read, so a mark it begins is none
    if (!p->cut_marks && p->reader.state == PASTE_IDLE) {
        out->append(p->held);
        p->held.clear();
    }
    return begun;
}

void paste_quiet(Paste* p, std::string* out) {
    if (p->reader.state == PASTE_IDLE) out->append(p->held);
    else paste_pause(&p->reader);
    p->held.clear();
}

bool paste_open(const Paste& p) { return p.reader.state != PASTE_IDLE || !p.held.empty(); }

int tty_read_typed(int fd, Paste* p, char* buffer, size_t size, std::string* out) {
    if (paste_open(*p)) {
        struct pollfd ready = { fd, POLLIN, 0 };
        int got = poll(&ready, 1, PASTE_WAIT_MS);
        if (got < 0) return -1;
        if (got == 0) {
            paste_quiet(p, out);
            return 0;
        }
    }
    if (!raw_known && tcgetattr(fd, &raw_mode) == 0) raw_known = 1;
    ssize_t got = read(fd, buffer, size);
    if (got == 0) errno = 0;
    if (got <= 0) return -1;
    return paste_take(p, buffer, size_t(got), out);
}

namespace {

// A key at a key wait, whose whole sequence arrives in one read; a paste is read to its end
// and dropped with a beep, and the wait goes on. Returns 0 with the key's bytes, or -1.
int read_key(int fd, std::string* key) {
    Paste paste = tty_paste(false, false);
    char bytes[256];
    while (key->empty() || paste_open(paste)) {
        std::string typed;
        int begun = tty_read_typed(fd, &paste, bytes, sizeof bytes, &typed);
        if (begun < 0 && errno == EINTR) continue;
        if (begun < 0) return -1;
        for (; begun > 0; begun--) tty_write(fd, "\a");
        if (key->empty()) *key = typed;
    }
    return 0;
}

}  // namespace

int tty_read_key(int fd, const std::string& shown, bool show_now) {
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
        send_marks(fd, true);
        // shown only now, so that a key typed as soon as it appears is not dropped
        if (show_now) {
            resume_shown = 1;
            tty_write(fd, resume_text);
        }
        result = read_key(fd, &key);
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
    send_marks(fd, true);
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
    send_marks(raw_fd, false);
    tcsetattr(raw_fd, TCSANOW, &saved_mode);
}

void tty_resume() {
    if (raw_fd < 0) return;
    if (raw_known) tcsetattr(raw_fd, TCSANOW, &raw_mode);
    // the shell may have switched the marks off meanwhile
    marks_sent = 0;
    send_marks(raw_fd, true);
    resumed = 1;
}

void tty_size(int fd, int* rows, int* cols) {
    struct winsize size;
    memset(&size, 0, sizeof size);
    bool known = fd >= 0 && ioctl(fd, TIOCGWINSZ, &size) == 0;
    *rows = known && size.ws_row > 0 ? size.ws_row : 24;
    *cols = known && size.ws_col > 0 ? size.ws_col : 80;
}

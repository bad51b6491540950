#include "worker/tty.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr unsigned char TTY_ESC = 27;

int tty_fd = -2;                       // -2: not opened yet
struct termios saved_mode;
struct termios raw_mode;
volatile sig_atomic_t raw_fd = -1;     // the terminal while it is raw, else -1
char resume_text[512];                 // written again when the program goes on after a stop
volatile sig_atomic_t resume_shown = 0;   // resume_text is on the screen: write it again after fg

void write_text(int fd, const char* text) {
    ssize_t ignored = write(fd, text, strlen(text));
    (void)ignored;
}

// Ctrl-Z during a key wait: the terminal as it was while stopped, raw again after fg.
void on_suspend(int) {
    int saved_errno = errno;
    int fd = raw_fd;
    if (fd >= 0) {
        tcsetattr(fd, TCSANOW, &saved_mode);
        write_text(fd, "\n");
    }
    struct sigaction stop, ours;
    memset(&stop, 0, sizeof stop);
    stop.sa_handler = SIG_DFL;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, &stop, &ours);
    sigset_t mask;
    sigemptyset(&mask);
    sigaddset(&mask, SIGTSTP);
    sigprocmask(SIG_UNBLOCK, &mask, nullptr);
    raise(SIGTSTP);
    // here again after fg
    sigaction(SIGTSTP, &ours, nullptr);
    if (fd >= 0) {
        tcsetattr(fd, TCSAFLUSH, &raw_mode);
        if (resume_shown) write_text(fd, resume_text);
    }
    errno = saved_errno;
}

}  // namespace

int tty_open() {
    if (tty_fd == -2) tty_fd = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
    return tty_fd;
}

int tty_read_key(int fd, const std::string& shown, bool show_now) {
    if (tcgetattr(fd, &saved_mode) != 0) return -1;
    raw_mode = saved_mode;
    // Ctrl-C still interrupts; the handler puts the mode back
    raw_mode.c_lflag &= ~(ICANON | ECHO);
    raw_mode.c_cc[VMIN] = 1;
    raw_mode.c_cc[VTIME] = 0;
    size_t length = std::min(shown.size(), sizeof resume_text - 1);
    memcpy(resume_text, shown.data(), length);
    resume_text[length] = '\0';
    resume_shown = !show_now;
    raw_fd = fd;
    if (tcsetattr(fd, TCSAFLUSH, &raw_mode) != 0) {
        raw_fd = -1;
        return -1;
    }
    // Ctrl-Z is caught before the question shows: one typed as soon as it appears must
    // stop us with the terminal given back and show the question again after fg
    struct sigaction stop, old_stop;
    memset(&stop, 0, sizeof stop);
    stop.sa_handler = on_suspend;
    sigemptyset(&stop.sa_mask);
    sigaction(SIGTSTP, nullptr, &old_stop);
    // a stop ignored by whoever started us stays ignored
    if (old_stop.sa_handler != SIG_IGN) sigaction(SIGTSTP, &stop, nullptr);
    // shown only now, so that a key typed as soon as it appears is not dropped
    if (show_now) {
        resume_shown = 1;
        tty_write(fd, resume_text);
    }
    // a key's whole sequence arrives in one read
    unsigned char keys[16];
    ssize_t got;
    do got = read(fd, keys, sizeof keys);
    while (got < 0 && errno == EINTR);
    if (old_stop.sa_handler != SIG_IGN) sigaction(SIGTSTP, &old_stop, nullptr);
    tcsetattr(fd, TCSAFLUSH, &saved_mode);
    raw_fd = -1;
    if (got <= 0) return -1;
    if (got == 1 || keys[0] != TTY_ESC) return keys[0];
    for (const char* f1 : tty_f1_sequences)
        if (size_t(got) == strlen(f1) && memcmp(keys, f1, size_t(got)) == 0) return TTY_KEY_F1;
    return TTY_SPECIAL_KEY;
}

void tty_write(int fd, const char* text) {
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
    if (raw_fd >= 0) tcsetattr(raw_fd, TCSANOW, &saved_mode);
}

void tty_resume() {
    if (raw_fd >= 0) tcsetattr(raw_fd, TCSANOW, &raw_mode);
}

void tty_size(int fd, int* rows, int* cols) {
    struct winsize size;
    memset(&size, 0, sizeof size);
    bool known = fd >= 0 && ioctl(fd, TIOCGWINSZ, &size) == 0;
    *rows = known && size.ws_row > 0 ? size.ws_row : 24;
    *cols = known && size.ws_col > 0 ? size.ws_col : 80;
}
